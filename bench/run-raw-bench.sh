#!/usr/bin/env bash
# The RAW benchmark, one command: builds the release companion, makes a 24 MP DNG
# (6000 x 4000, 16-bit RGGB mosaic, uncompressed) with the fixture script, and times
# on one core (taskset, one OpenMP thread) quorvane-overlay developing it (one
# image: decode, blend and output.bmp written) against LibRaw's own dcraw_emu with
# the same settings writing its PPM. Prints the median wall time in ms of ROUNDS
# runs and the peak resident memory of the last.
# Not part of the tests.
#
# Environment: ROUNDS (default 5), QUORVANE_RAW_DIR (default
#              ${TMPDIR:-/tmp}/quorvane-raw-bench), CORE (default 0).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${ROUNDS:-5}
core=${CORE:-0}
work=${QUORVANE_RAW_DIR:-${TMPDIR:-/tmp}/quorvane-raw-bench}
build=$root/build/bench
# shellcheck source=bench/timing.sh
source "$root/bench/timing.sh"

QUORVANE_EXTRA_PACKAGES="time libraw-bin python3-pil" "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target quorvane-overlay quorvane-pictureformats >/dev/null

mkdir -p "$work/out"
dng=$work/camera-24mp.dng
[ -f "$dng" ] || "$root/scripts/make-format-fixtures.py" --dng "$dng" 6000 4000
settings=(-w -W -c 0 -q 3 -g 2.4 12.92 -o 1)
export OMP_NUM_THREADS=1

overlay=(taskset -c "$core" "$build/app/quorvane-overlay" -q "$work/out" "$dng")
dcraw=(taskset -c "$core" dcraw_emu "${settings[@]}" -Z "$work/out/dcraw.ppm" "$dng")

printf '%-18s %10s %10s\n' program "median ms" "peak MiB"
for name in quorvane-overlay dcraw_emu; do
    if [ "$name" = dcraw_emu ]; then command=("${dcraw[@]}"); else command=("${overlay[@]}"); fi
    rm -f "$work/$name.ms"
    for _ in $(seq "$rounds"); do
        time_ms "$work/$name.ms" "${command[@]}"
    done
    peak=$(/usr/bin/time -f %M "${command[@]}" 2>&1 >/dev/null | tail -n 1)
    printf '%-18s %10s %10s\n' "$name" "$(median "$work/$name.ms")" "$((peak / 1024))"
done
