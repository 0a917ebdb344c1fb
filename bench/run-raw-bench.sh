#!/usr/bin/env bash
# The RAW benchmark, one command: builds the release companion, makes a 24 MP DNG
# (6000 x 4000, 16-bit RGGB mosaic, uncompressed) with the fixture script, and times
# on one core (taskset, one OpenMP thread) LibRaw's own dcraw_emu developing it with
# the decoder's settings and writing its PPM, against quorvane-overlay developing
# it as the first of two pictures (a run needs two; the second is a 1 x 1 bitmap)
# and writing output.bmp; the same run with the developed picture as a 24 MP
# bitmap instead of the DNG is the run's own cost, so the difference is the
# development's. Prints the median wall time in ms of ROUNDS runs and the peak
# resident memory of one more.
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

/usr/bin/python3 - "$work" <<'PY'
import sys
from PIL import Image
Image.new("RGB", (1, 1), (90, 120, 150)).save(sys.argv[1] + "/dot.bmp")
PY
[ -f "$work/camera-24mp.bmp" ] || {
    dcraw_emu "${settings[@]}" -Z "$work/developed.ppm" "$dng"
    /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' \
        "$work/developed.ppm" "$work/camera-24mp.bmp"
}

printf '%-34s %10s %10s\n' run "median ms" "peak MiB"
measure() {
    local name=$1
    shift
    rm -f "$work/$name.ms"
    for _ in $(seq "$rounds"); do
        time_ms "$work/$name.ms" taskset -c "$core" "$@"
    done
    local peak
    peak=$(/usr/bin/time -f %M taskset -c "$core" "$@" 2>&1 >/dev/null | tail -n 1)
    printf '%-34s %10s %10s\n' "$name" "$(median "$work/$name.ms")" "$((peak / 1024))"
}
overlay=$build/app/quorvane-overlay
measure "dcraw_emu" dcraw_emu "${settings[@]}" -Z "$work/out/dcraw.ppm" "$dng"
measure "quorvane-overlay, the DNG" "$overlay" -q "$work/out" "$dng" "$work/dot.bmp"
measure "quorvane-overlay, as a bitmap" "$overlay" -q "$work/out" "$work/camera-24mp.bmp" \
    "$work/dot.bmp"
