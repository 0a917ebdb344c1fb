#!/usr/bin/env bash
# The blend modes' benchmark, one command: builds the release console program,
# makes its own photo-like inputs (8 JPEGs of 4000 x 3000 at quality 90,
# deterministic, kept in the work folder, never committed), then, interleaved
# round by round, times each mode of quorvane-overlay on them (each run twice in
# a row, the second one counted, as run-overlay-bench.sh explains) with its peak
# memory, and ImageMagick's -evaluate-sequence mean, median, max and min on the
# same files with theirs; whether ImageMagick's picture equals ours pixel for
# pixel (ours is exact by the modes' definitions, which the tests check) is
# counted with `compare -metric AE`. Then the median and the mean of MEDIAN_COUNTS
# images (the 8 files listed again and again: the median's memory and passes
# depend on the count and the canvas, not on the content).
# Prints medians and ratios. Not part of the tests.
#
# Environment: ROUNDS (default 3), IM_ROUNDS (default 1), MEDIAN_COUNTS (default "64"),
#              QUORVANE_BENCH_DIR (default ${TMPDIR:-/tmp}/quorvane-modes-bench).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${ROUNDS:-3}
im_rounds=${IM_ROUNDS:-1}
counts=${MEDIAN_COUNTS:-64}
work=${QUORVANE_BENCH_DIR:-${TMPDIR:-/tmp}/quorvane-modes-bench}
build=$root/build/bench

# What the benchmark needs beyond the build: ImageMagick 6 and GNU time.
QUORVANE_EXTRA_PACKAGES="imagemagick time libbenchmark-dev" "$root/scripts/install-deps.sh"
convert_bin=/usr/bin/convert-im6.q16
compare_bin=/usr/bin/compare-im6.q16
[ -x "$convert_bin" ] || convert_bin=$(command -v convert)
[ -x "$compare_bin" ] || compare_bin=$(command -v compare)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target quorvane-overlay make_bench_images >/dev/null
overlay=$build/app/quorvane-overlay

mkdir -p "$work/in" "$work/out" "$work/im" "$work/ours"
if [ ! -f "$work/in/photo08.jpg" ]; then
    echo "Making inputs in $work/in ..." >&2
    "$build/bench/make_bench_images" "$work/in" 8 4000 3000 jpg
fi
jpegs=("$work"/in/photo0?.jpg)

source "${BASH_SOURCE%/*}/timing.sh"

# peak_kb FILE CMD...: appends CMD's peak resident memory in kB to FILE.
peak_kb() {
    local file=$1
    shift
    /usr/bin/time -f %M -o "$work/rss.tmp" "$@" >/dev/null 2>&1
    cat "$work/rss.tmp" >>"$file"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

modes=(halving mean lighten darken trails median)
declare -A im_of=([mean]=mean [median]=median [lighten]=max [darken]=min)

rm -f "$work"/*.ms "$work"/*.kb
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((round = 1; round <= rounds; round++)); do
    echo "Round $round of $rounds ..." >&2
    for mode in "${modes[@]}"; do
        time_ms "$work/$mode-first.ms" "$overlay" --mode "$mode" "$work/out" "${jpegs[@]}"
        time_ms "$work/$mode.ms" "$overlay" --mode "$mode" "$work/out" "${jpegs[@]}"
        peak_kb "$work/$mode.kb" "$overlay" --mode "$mode" "$work/out" "${jpegs[@]}"
        cp "$work/out/output.bmp" "$work/ours/$mode.bmp"
        if ((round <= im_rounds)) && [ -n "${im_of[$mode]:-}" ]; then
            time_ms "$work/im-$mode.ms" "$convert_bin" "${jpegs[@]}" \
                -evaluate-sequence "${im_of[$mode]}" "BMP3:$work/im/$mode.bmp"
            peak_kb "$work/im-$mode.kb" "$convert_bin" "${jpegs[@]}" \
                -evaluate-sequence "${im_of[$mode]}" "BMP3:$work/im/$mode.bmp"
        fi
    done
done

# stack COUNT: the 8 files listed again and again, COUNT names in all.
stack() {
    local i
    for ((i = 0; i < $1; i++)); do echo "${jpegs[$((i % 8))]}"; done
}
large=""
for count in $counts; do
    stack "$count" >"$work/list-$count.txt"
    for mode in mean median; do
        start=${EPOCHREALTIME//[!0-9]/}
        /usr/bin/time -f %M -o "$work/$mode-$count.kb" "$overlay" --mode "$mode" \
            --files-from "$work/list-$count.txt" "$work/out" >/dev/null 2>&1 || true
        end=${EPOCHREALTIME//[!0-9]/}
        echo $(((end - start + 500) / 1000)) >"$work/$mode-$count.ms"
    done
    large+=$(printf '\n  %-4s images: mean %6s ms %7s kB peak   median %6s ms %7s kB peak = %s x the mean' \
        "$count" "$(cat "$work/mean-$count.ms")" "$(cat "$work/mean-$count.kb")" \
        "$(cat "$work/median-$count.ms")" "$(cat "$work/median-$count.kb")" \
        "$(ratio "$(cat "$work/median-$count.ms")" "$(cat "$work/mean-$count.ms")")")
done
# Where the median's scratch file goes: the output folder (here on disk) against a
# folder in memory (/dev/shm), as a temporary folder on tmpfs would be, on the first
# count; the file is unnamed and in the output folder's file system.
scratch=""
if [ -d /dev/shm ]; then
    first=${counts%% *}
    shm=$(mktemp -d /dev/shm/quorvane-modes-XXXXXX)
    for where in "$work/out" "$shm"; do
        start=${EPOCHREALTIME//[!0-9]/}
        "$overlay" --mode median --files-from "$work/list-$first.txt" "$where" >/dev/null 2>&1 || true
        end=${EPOCHREALTIME//[!0-9]/}
        scratch+=$(printf '  %s images, output and scratch in %s: %s ms\n' "$first" \
            "$([ "$where" = "$shm" ] && echo "memory (/dev/shm)" || echo "the output folder on disk")" \
            "$(((end - start + 500) / 1000))")$'\n'
    done
    rm -rf "$shm"
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

halving=$(median "$work/halving.ms")
echo
echo "Blend modes: 8 photo-like JPEGs of 4000 x 3000, medians of $rounds rounds ($im_rounds for ImageMagick)"
echo "  load average (1, 5, 15 min): ${load_before} before, ${load_after} after"
printf '  %-8s %8s %10s %12s   %-28s %s\n' mode ms "x halving" "peak kB" "ImageMagick ms / peak kB" "ImageMagick's pixels that differ from ours"
for mode in "${modes[@]}"; do
    ms=$(median "$work/$mode.ms")
    im="" differ=""
    if [ -n "${im_of[$mode]:-}" ]; then
        im="$(median "$work/im-$mode.ms") / $(median "$work/im-$mode.kb")"
        differ=$("$compare_bin" -metric AE "$work/ours/$mode.bmp" "$work/im/$mode.bmp" null: 2>&1 || true)
    fi
    printf '  %-8s %8s %10s %12s   %-28s %s\n' "$mode" "$ms" "$(ratio "$ms" "$halving")" \
        "$(median "$work/$mode.kb")" "$im" "$differ"
done
echo "  (first of two runs, ms: $(for m in "${modes[@]}"; do printf '%s %s  ' "$m" "$(median "$work/$m-first.ms")"; done))"
echo "Many images, one run each:$large"
[ -z "$scratch" ] || printf "The median's scratch file:\n%s" "$scratch"
