#!/usr/bin/env bash
# The claim benchmark, one command: builds the release companion, makes small files
# whose headers claim huge pictures (a PNG and a baseline JPEG claiming 30000 x 30000,
# a progressive JPEG claiming 16000 x 16000, a GIF whose screen is 30000 x 30000), a
# 1 x 1 PNG followed by a gigabyte of image data nobody needs, and an honest
# 20000 x 20000 PNG, then runs quorvane-overlay on each as the first image (before a
# 1000 x 1000 bitmap) and as the second (after it), and prints the median wall time,
# the peak resident memory and the run's first report line.
# Not part of the tests.
#
# Environment: ROUNDS (default 3), QUORVANE_CLAIM_DIR (default
#              ${TMPDIR:-/tmp}/quorvane-claim-bench), OTHER_OVERLAY (another
#              quorvane-overlay, such as an older build, measured the same way).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${ROUNDS:-3}
work=${QUORVANE_CLAIM_DIR:-${TMPDIR:-/tmp}/quorvane-claim-bench}
build=$root/build/bench

QUORVANE_EXTRA_PACKAGES="time libbenchmark-dev" "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target quorvane-overlay make_claiming_images >/dev/null

mkdir -p "$work/in" "$work/out"
if [ ! -f "$work/in/honest-20000.png" ]; then
    echo "Making inputs in $work/in ..." >&2
    "$build/bench/make_claiming_images" "$work/in"
fi
canvas=$work/in/canvas-1000.bmp

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure PROGRAM FIRST SECOND: "seconds peak-MiB first-report-line", medians of the rounds.
measure() {
    local program=$1 first=$2 second=$3 times=() peaks=() report=
    for _ in $(seq "$rounds"); do
        rm -f "$work/out/output.bmp"
        /usr/bin/time -f "%e %M" -o "$work/time.tmp" "$program" "$work/out" "$first" "$second" \
            2>"$work/stderr.tmp" >/dev/null || true
        read -r seconds kb < <(tail -n 1 "$work/time.tmp")
        times+=("$seconds")
        peaks+=("$((kb / 1024))")
        report=$(grep -m1 -v '^\s*$' "$work/stderr.tmp" | tr -d '\r' | cut -c1-40)
    done
    printf '%s %s %s\n' "$(printf '%s\n' "${times[@]}" | median)" \
        "$(printf '%s\n' "${peaks[@]}" | median)" "$report"
}

programs=("$build/app/quorvane-overlay")
[ -n "${OTHER_OVERLAY:-}" ] && programs+=("$OTHER_OVERLAY")

printf '%-30s %-6s %-9s %9s %9s  %s\n' input as program seconds "peak MiB" "first report"
for name in claim-30000.png claim-30000.jpg claim-16000-progressive.jpg \
    claim-30000-screen.gif tiny-then-1GiB.png honest-20000.png; do
    for place in first second; do
        for program in "${programs[@]}"; do
            label=new
            [ "$program" = "${programs[0]}" ] || label=other
            if [ "$place" = first ]; then
                set -- "$work/in/$name" "$canvas"
            else
                set -- "$canvas" "$work/in/$name"
            fi
            read -r seconds peak report < <(measure "$program" "$@")
            printf '%-30s %-6s %-9s %9s %9s  %s\n' "$name" "$place" "$label" "$seconds" "$peak" \
                "${report:-Done.}"
        done
    done
done
