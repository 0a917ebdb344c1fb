#!/usr/bin/env bash
# What keeping the steps costs, one command: builds the release programs, makes the
# photo-like inputs of the overlay benchmark (8 JPEGs of 4000 x 3000), then times
# quorvane-overlay on N and 2N images (the list given twice), plain, with --video
# (MP4 at the default fit, 2880 x 2160) and with --frames. The difference between
# the two lengths, divided by N, is the cost of a steady step; the first steps
# (module load, encoder start) stay out of it. Beside that: peak memory at both
# lengths, one frame at each libdeflate level against zlib (bench_pngframe), and
# ImageMagick writing the same composite as PNG at its fastest setting; and the whole
# job against what a user does today: the run with --frames, then ffmpeg turning
# the frames into the same video with libx264 at its defaults.
# Prints medians. Not part of the tests.
#
# Environment: ROUNDS (default 3), IMAGES (default 8; 128 repeats the 8),
#              QUORVANE_BENCH_DIR (default ${TMPDIR:-/tmp}/quorvane-steps-bench),
#              QUORVANE_BENCH_BUILD (a build folder with the bench targets; default
#              build/bench, configured and built here).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${ROUNDS:-3}
images=${IMAGES:-8}
work=${QUORVANE_BENCH_DIR:-${TMPDIR:-/tmp}/quorvane-steps-bench}
build=${QUORVANE_BENCH_BUILD:-$root/build/bench}

QUORVANE_EXTRA_PACKAGES="imagemagick time ffmpeg libbenchmark-dev" "$root/scripts/install-deps.sh"
convert_bin=/usr/bin/convert-im6.q16
[ -x "$convert_bin" ] || convert_bin=$(command -v convert)

if [ -z "${QUORVANE_BENCH_BUILD:-}" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 --target quorvane-overlay quorvane-video make_bench_images \
    bench_pngframe >/dev/null
overlay=$build/app/quorvane-overlay

mkdir -p "$work/in" "$work/out" "$work/frames"
if [ ! -f "$work/in/photo08.jpg" ]; then
    echo "Making inputs in $work/in ..." >&2
    "$build/bench/make_bench_images" "$work/in" 8 4000 3000 jpg
fi
base=("$work"/in/photo0?.jpg)
list() { # list COUNT: the 8 pictures repeated up to COUNT entries
    local i
    for ((i = 0; i < $1; i++)); do echo "${base[i % 8]}"; done
}
list "$images" >"$work/n.txt"
list $((images * 2)) >"$work/2n.txt"

ms_now() { echo $((${EPOCHREALTIME//[!0-9]/} / 1000)); }
median() { sort -n "$1" | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# run NAME LIST OPTIONS...: one timed run, its wall time appended to NAME.ms and its
# processor time (user and system, all threads) to NAME.cpu: on a machine shared
# with other work the wall time says more about the neighbours than about us.
run() {
    local name=$1 list=$2
    shift 2
    rm -rf "$work/out"/* "$work/frames"/*
    local start
    start=$(ms_now)
    /usr/bin/time -f "%U %S" -o "$work/cpu.tmp" \
        "$overlay" --quiet "$@" --files-from "$list" "$work/out" >/dev/null 2>&1
    echo $(($(ms_now) - start)) >>"$work/$name.ms"
    awk '{printf "%d\n", ($1 + $2) * 1000}' "$work/cpu.tmp" >>"$work/$name.cpu"
}
rm -f "$work"/*.ms "$work"/*.cpu
for ((r = 0; r < rounds; r++)); do
    for length in n 2n; do
        run "plain-$length" "$work/$length.txt"
        run "video-$length" "$work/$length.txt" --video "$work/out/v.mp4"
        run "frames-$length" "$work/$length.txt" --frames "$work/frames"
    done
done
echo "Steady step on $images and $((images * 2)) x 12 MP JPEGs (median of $rounds, ms):"
for kind in plain video frames; do
    for clock in ms cpu; do
        n=$(median "$work/$kind-n.$clock")
        n2=$(median "$work/$kind-2n.$clock")
        step=$(((n2 - n) / images))
        eval "${clock}_$kind=$step"
        echo "  $kind ($clock): $n for $images, $n2 for $((images * 2)), $step a step"
    done
done
for clock in ms cpu; do
    eval "p=\$${clock}_plain v=\$${clock}_video f=\$${clock}_frames"
    awk -v c="$clock" -v p="$p" -v v="$v" -v f="$f" 'BEGIN {
        printf "  %s: --video step / plain step %.2f; --frames extra a frame %d\n", c, v / p, f - p }'
done

for length in n 2n; do
    /usr/bin/time -f %M -o "$work/rss" "$overlay" --quiet --video "$work/out/v.mp4" \
        --frames "$work/frames" --files-from "$work/$length.txt" "$work/out" >/dev/null 2>&1
    echo "  peak memory, --video and --frames, $length: $(($(cat "$work/rss") / 1024)) MB"
done

echo "One frame of the composite:"
"$build/bench/bench_pngframe" "$work/out/output.bmp" | sed 's/^/  /'
for ((r = 0; r < rounds; r++)); do
    start=$(ms_now)
    /usr/bin/time -f "%U %S" -o "$work/cpu.tmp" \
        "$convert_bin" "$work/out/output.bmp" -quality 10 "$work/im.png"
    echo $(($(ms_now) - start)) >>"$work/im.ms"
    awk '{printf "%d\n", ($1 + $2) * 1000}' "$work/cpu.tmp" >>"$work/im.cpu"
done
echo "  ImageMagick -quality 10: $(median "$work/im.ms") ms ($(median "$work/im.cpu") ms" \
    "processor), $(stat -c %s "$work/im.png") bytes;" \
    "ours: $(stat -c %s "$work/frames/$(ls "$work/frames" | tail -n1)") bytes (the same composite)"

echo "The whole job, $images pictures into a video:"
rm -rf "$work/out"/* "$work/frames"/*
start=$(ms_now)
"$overlay" --quiet --video "$work/out/v.mp4" --files-from "$work/n.txt" "$work/out"
echo "  quorvane-overlay --video: $(($(ms_now) - start)) ms"
rm -rf "$work/out"/*
start=$(ms_now)
"$overlay" --quiet --frames "$work/frames" --files-from "$work/n.txt" "$work/out"
ffmpeg -v error -y -framerate 24 -i "$work/frames/frame-%05d.png" -vf scale=2880:2160 \
    -c:v libx264 -pix_fmt yuv420p "$work/today.mp4"
echo "  --frames, then ffmpeg -framerate 24 (libx264 defaults): $(($(ms_now) - start)) ms"
