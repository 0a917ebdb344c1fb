#!/usr/bin/env bash
# The HEIC benchmark, one command: builds the release quorvane-overlay, makes 8
# photo-like 12-megapixel HEIC files as phone cameras write them (4000 x 3000 in a
# grid of 512 x 512 HEVC tiles; deterministic, kept in the work folder, never
# committed), then times, interleaved round by round:
#   - heif-convert decoding the 8 files one after another, to raw YCbCr (.y4m: the
#     least it does besides decoding) and to PNG,
#   - quorvane-overlay overlaying the 8 files,
# and prints medians, the ratio to heif-convert (target: at most 1.2) and the
# machine's load. Not part of the tests.
#
# Environment: ROUNDS (default 5),
#              QUORVANE_BENCH_DIR (default ${TMPDIR:-/tmp}/quorvane-heic-bench).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${ROUNDS:-5}
work=${QUORVANE_BENCH_DIR:-${TMPDIR:-/tmp}/quorvane-heic-bench}
build=$root/build/bench

QUORVANE_EXTRA_PACKAGES="libheif-examples python3-pil libbenchmark-dev" \
    "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target quorvane-overlay make_bench_images >/dev/null
overlay=$build/app/quorvane-overlay

mkdir -p "$work/in" "$work/out" "$work/decoded"
if [ ! -f "$work/in/photo08.heic" ]; then
    echo "Making 8 HEIC files in $work/in (a few minutes, once) ..." >&2
    "$build/bench/make_bench_images" "$work/jpeg" 8 4000 3000 jpg
    for jpeg in "$work"/jpeg/photo0?.jpg; do
        name=$(basename "$jpeg" .jpg)
        tiles=$work/tiles-$name
        rm -rf "$tiles" && mkdir -p "$tiles"
        # 8 x 6 tiles of 512 x 512, row by row; the last column and row run past
        # the picture and are cropped away by the grid, as a camera's are.
        /usr/bin/python3 - "$jpeg" "$tiles" <<'PY'
import sys
from PIL import Image
photo = Image.open(sys.argv[1]).convert("RGB")
for row in range(6):
    for column in range(8):
        tile = Image.new("RGB", (512, 512))
        tile.paste(photo.crop((column * 512, row * 512, column * 512 + 512, row * 512 + 512)))
        tile.save(f"{sys.argv[2]}/tile{row:02d}{column:02d}.png")
PY
        # x265's fastest preset: made once, and both sides decode the same files.
        heif-enc -q 80 -p preset=ultrafast "$tiles"/tile*.png -o "$tiles/tiles.heic" >/dev/null
        "$root/scripts/make-format-fixtures.py" --grid "$work/in/$name.heic" 8 6 4000 3000 \
            "$tiles/tiles.heic"
        rm -rf "$tiles"
    done
fi
heics=("$work"/in/photo0?.heic)

source "${BASH_SOURCE%/*}/timing.sh"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

convert_all() {
    for f in "${heics[@]}"; do heif-convert --quiet "$f" "$work/decoded/out.$1"; done
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rm -f "$work"/*.ms
for ((round = 1; round <= rounds; round++)); do
    echo "Round $round of $rounds ..." >&2
    time_ms "$work/convert-y4m.ms" convert_all y4m
    time_ms "$work/overlay.ms" "$overlay" "$work/out" "${heics[@]}"
    time_ms "$work/convert-png.ms" convert_all png
    # Each round's own ratio, so a load that comes and goes shows.
    paste -d' ' <(tail -1 "$work/overlay.ms") <(tail -1 "$work/convert-y4m.ms") |
        awk '{ printf "%.3f\n", $1 / $2 }' >>"$work/ratio.ms"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

y4m=$(median "$work/convert-y4m.ms")
png=$(median "$work/convert-png.ms")
over=$(median "$work/overlay.ms")
cat <<REPORT

HEIC benchmark: 8 photo-like HEIC files of 4000 x 3000 (grids of 512 x 512 tiles), medians of $rounds rounds
  heif-convert, 8 files to .y4m:      ${y4m} ms
  heif-convert, 8 files to .png:      ${png} ms
  quorvane-overlay, the 8 files:      ${over} ms   = $(ratio "$over" "$y4m") x heif-convert to .y4m (target <= 1.2)
  median of the rounds' own ratios:   $(median "$work/ratio.ms")
  load average before / after:        $load_before / $load_after ($(nproc) cores)
REPORT
