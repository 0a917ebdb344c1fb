#!/usr/bin/env bash
# The overlay benchmark, one command: builds the release programs, makes its own
# photo-like inputs (8 JPEGs of 4000 x 3000 at quality 90 and the same 8 as 24-bit
# bitmaps; deterministic, kept in the work folder, never committed), then times,
# interleaved round by round:
#   - djpeg decoding the 8 JPEGs one after another (the floor: decoding alone),
#   - quorvane-overlay on the JPEG set and on the bitmap set,
#   - ImageMagick doing the same running blend, one step at a time, output.bmp
#     written through a temporary file and a rename after every step,
# and afterwards the window's run (inspector closed and open) against the headless
# one, the blend kernel against memcpy, peak memory for 8 and 32 images, and a
# 100-megapixel pair.
# Each of djpeg and the two overlay sets runs twice in a row and both runs are
# timed: on a virtual machine whose host takes back memory a guest left free for a
# few seconds, the first run pays for touching that memory again (up to three
# times its usual time here), the second shows what the program itself costs. The
# targets are judged on the second; the first is printed beside it.
# Prints medians and ratios. Not part of the tests.
#
# Environment: ROUNDS (default 5), IM_ROUNDS (default 3),
#              QUORVANE_BENCH_DIR (default ${TMPDIR:-/tmp}/quorvane-overlay-bench).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${ROUNDS:-5}
im_rounds=${IM_ROUNDS:-3}
work=${QUORVANE_BENCH_DIR:-${TMPDIR:-/tmp}/quorvane-overlay-bench}
build=$root/build/bench

# What the benchmark needs beyond the build: djpeg, ImageMagick 6, GNU time, Google Benchmark.
QUORVANE_EXTRA_PACKAGES="libjpeg-turbo-progs imagemagick time libbenchmark-dev" \
    "$root/scripts/install-deps.sh"
convert_bin=/usr/bin/convert-im6.q16
[ -x "$convert_bin" ] || convert_bin=$(command -v convert)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target quorvane-overlay make_bench_images bench_blend \
    bench_window_run >/dev/null
overlay=$build/app/quorvane-overlay

mkdir -p "$work/in" "$work/out" "$work/im" "$work/big"
if [ ! -f "$work/in/photo08.bmp" ]; then
    echo "Making inputs in $work/in ..." >&2
    "$build/bench/make_bench_images" "$work/in" 8 4000 3000 both
fi
if [ ! -f "$work/big/photo02.jpg" ]; then
    echo "Making the 100-megapixel pair in $work/big ..." >&2
    "$build/bench/make_bench_images" "$work/big" 2 12000 8400 jpg
fi
jpegs=("$work"/in/photo0?.jpg)
bitmaps=("$work"/in/photo0?.bmp)

source "${BASH_SOURCE%/*}/timing.sh"

# time_twice NAME CMD...: times CMD twice in a row, the first run into NAME-first.ms,
# the second into NAME.ms.
time_twice() {
    local name=$1
    shift
    time_ms "$work/$name-first.ms" "$@"
    time_ms "$work/$name.ms" "$@"
}

# peak_kb FILE CMD...: appends CMD's peak resident memory in kB to FILE.
peak_kb() {
    local file=$1
    shift
    /usr/bin/time -f %M -o "$work/rss.tmp" "$@" >/dev/null 2>&1
    cat "$work/rss.tmp" >>"$file"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

decode_all() { for f in "${jpegs[@]}"; do djpeg -outfile /dev/null "$f"; done; }

# ImageMagick's running blend: the composite so far and the next image averaged.
im_blend() {
    local previous=$1
    shift
    rm -f "$work/im/output.bmp"
    for next in "$@"; do
        "$convert_bin" "$previous" "$next" -evaluate-sequence mean "BMP3:$work/im/output.tmp"
        mv "$work/im/output.tmp" "$work/im/output.bmp"
        previous=$work/im/output.bmp
    done
}

rm -f "$work"/*.ms "$work"/*.kb
# Other work on the machine distorts every figure: the load is reported with them.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((round = 1; round <= rounds; round++)); do
    echo "Round $round of $rounds ..." >&2
    time_twice djpeg decode_all
    time_twice overlay-jpeg "$overlay" "$work/out" "${jpegs[@]}"
    time_twice overlay-bmp "$overlay" "$work/out" "${bitmaps[@]}"
    if ((round <= im_rounds)); then
        time_ms "$work/im-jpeg.ms" im_blend "${jpegs[@]}"
        time_ms "$work/im-bmp.ms" im_blend "${bitmaps[@]}"
    fi
    peak_kb "$work/overlay-jpeg.kb" "$overlay" "$work/out" "${jpegs[@]}"
    peak_kb "$work/overlay-bmp.kb" "$overlay" "$work/out" "${bitmaps[@]}"
done
thirty_two=("${jpegs[@]}" "${jpegs[@]}" "${jpegs[@]}" "${jpegs[@]}")
for ((round = 1; round <= 3; round++)); do
    peak_kb "$work/overlay-32.kb" "$overlay" "$work/out" "${thirty_two[@]}"
done

big_status=0
big_start=${EPOCHREALTIME//[!0-9]/}
/usr/bin/time -f %M -o "$work/big.kb" "$overlay" "$work/out" "$work"/big/photo0?.jpg \
    >/dev/null 2>&1 || big_status=$?
big_end=${EPOCHREALTIME//[!0-9]/}
big_ms=$(((big_end - big_start + 500) / 1000))

window=$("$build/bench/bench_window_run" "$rounds" "$work/out" "${jpegs[@]}" 2>/dev/null | tail -3)
blend=$("$build/bench/bench_blend" --benchmark_repetitions=7 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep median || true)

djpeg=$(median "$work/djpeg.ms")
ojpeg=$(median "$work/overlay-jpeg.ms")
obmp=$(median "$work/overlay-bmp.ms")
djpeg1=$(median "$work/djpeg-first.ms")
ojpeg1=$(median "$work/overlay-jpeg-first.ms")
obmp1=$(median "$work/overlay-bmp-first.ms")
imjpeg=$(median "$work/im-jpeg.ms")
imbmp=$(median "$work/im-bmp.ms")
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
cat <<REPORT

Overlay benchmark: 8 photo-like images of 4000 x 3000, medians of $rounds rounds ($im_rounds for ImageMagick)
  load average (1, 5, 15 min):           ${load_before} before, ${load_after} after
  djpeg, 8 JPEGs one after another:      ${djpeg} ms   (first of two runs: ${djpeg1} ms)
  quorvane-overlay, JPEG set:            ${ojpeg} ms   = $(ratio "$ojpeg" "$djpeg") x djpeg   (first of two runs: ${ojpeg1} ms = $(ratio "$ojpeg1" "$djpeg1") x djpeg)
  ImageMagick running blend, JPEG set:   ${imjpeg} ms   quorvane-overlay $(ratio "$imjpeg" "$ojpeg") x faster
  quorvane-overlay, bitmap set:          ${obmp} ms   (first of two runs: ${obmp1} ms)
  ImageMagick running blend, bitmap set: ${imbmp} ms   quorvane-overlay $(ratio "$imbmp" "$obmp") x faster
  peak memory, 8 JPEGs:                  $(median "$work/overlay-jpeg.kb") kB
  peak memory, 8 bitmaps:                $(median "$work/overlay-bmp.kb") kB
  peak memory, 32 JPEGs:                 $(median "$work/overlay-32.kb") kB
  100-megapixel pair (12000 x 8400):     exit $big_status, ${big_ms} ms, $(cat "$work/big.kb") kB peak
  window's run against headless:         $(echo "$window" | sed -n 2p | sed 's/^median: //')
                                         $(echo "$window" | sed -n 3p)
                                         $(echo "$window" | sed -n 1p)
  blend kernel against memcpy (4000 x 3000):
$(echo "$blend" | sed 's/^/    /')
REPORT
