#!/usr/bin/env bash
# How the overlay run grows with the number and the size of the images, one command:
# run time and peak memory of quorvane-overlay for 2, 8, 32 and 128 photo-like JPEGs
# of 1, 12 and 48 megapixels, each against djpeg decoding the same list one file
# after another. Writes bench/scaling.md (a Markdown table) and bench/scaling.png
# (gnuplot: the time per image and the peak memory against the count). Then a row
# for each blend mode (--mode) at 32 and 128 images of 12 megapixels, beside the
# halving run of the same list, in a second table of bench/scaling.md.
#
# A list longer than the distinct files repeats them in order (photo01..photo08,
# photo01..); the run decodes every entry anyway, so the work grows with the count.
#
# Environment: ROUNDS (default 3; medians of interleaved rounds),
#              ONLY=modes (measures the modes' table alone and keeps the first one),
#              QUORVANE_BENCH_DIR (default ${TMPDIR:-/tmp}/quorvane-scaling-bench).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${ROUNDS:-3}
work=${QUORVANE_BENCH_DIR:-${TMPDIR:-/tmp}/quorvane-scaling-bench}
build=$root/build/bench
distinct=8
counts=(2 8 32 128)
# name width height
sizes=("1 1152 864" "12 4000 3000" "48 8000 6000")

QUORVANE_EXTRA_PACKAGES="libjpeg-turbo-progs time gnuplot-nox libbenchmark-dev" \
    "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target quorvane-overlay make_bench_images >/dev/null
overlay=$build/app/quorvane-overlay

mkdir -p "$work/out"
for size in "${sizes[@]}"; do
    read -r mp width height <<<"$size"
    if [ ! -f "$work/$mp/photo0$distinct.jpg" ]; then
        echo "Making $distinct JPEGs of $width x $height in $work/$mp ..." >&2
        mkdir -p "$work/$mp"
        "$build/bench/make_bench_images" "$work/$mp" "$distinct" "$width" "$height" jpg
    fi
done

# list MP COUNT: the COUNT file names, the distinct ones repeated in order.
list() {
    local i
    for ((i = 0; i < $2; i++)); do
        printf '%s\n' "$work/$1/photo0$((i % distinct + 1)).jpg"
    done
}

decode_list() { for f in "$@"; do djpeg -outfile /dev/null "$f"; done; }

# measure FILE CMD...: appends "ms kB" (wall time and peak resident memory) to FILE.
measure() {
    local file=$1
    shift
    local start end
    # Read from bash itself: "$(date ...)" would fork a subshell and a program.
    start=${EPOCHREALTIME//[!0-9]/}
    /usr/bin/time -f %M -o "$work/rss.tmp" "$@" >/dev/null 2>&1
    end=${EPOCHREALTIME//[!0-9]/}
    echo "$(((end - start + 500) / 1000)) $(cat "$work/rss.tmp")" >>"$file"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

modes=(halving mean median lighten darken trails)
mode_counts=(32 128)
only=${ONLY:-}

rm -f "$work"/*.runs
export -f decode_list
for ((round = 1; round <= rounds; round++)); do
    for count in "${mode_counts[@]}"; do
        mapfile -t files < <(list 12 "$count")
        for mode in "${modes[@]}"; do
            echo "Round $round of $rounds: $mode, $count x 12 MP ..." >&2
            measure "$work/mode-$mode-$count.runs" "$overlay" --mode "$mode" "$work/out" \
                "${files[@]}"
        done
    done
    [ "$only" = modes ] && continue
    for size in "${sizes[@]}"; do
        read -r mp _ <<<"$size"
        for count in "${counts[@]}"; do
            echo "Round $round of $rounds: $count x $mp MP ..." >&2
            mapfile -t files < <(list "$mp" "$count")
            measure "$work/overlay-$mp-$count.runs" "$overlay" "$work/out" "${files[@]}"
            measure "$work/djpeg-$mp-$count.runs" bash -c 'decode_list "$@"' _ "${files[@]}"
        done
    done
done

table=$root/bench/scaling.md
data=$work/scaling.dat
modes_table() {
    echo
    echo "## By blend mode"
    echo
    echo "| mode | images | MP | quorvane-overlay ms | ms per image | x halving | peak MB |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    local count mode ms kb halving
    for count in "${mode_counts[@]}"; do
        halving=$(cut -d' ' -f1 "$work/mode-halving-$count.runs" | median)
        for mode in "${modes[@]}"; do
            ms=$(cut -d' ' -f1 "$work/mode-$mode-$count.runs" | median)
            kb=$(cut -d' ' -f2 "$work/mode-$mode-$count.runs" | median)
            awk -v m="$mode" -v n="$count" -v o="$ms" -v h="$halving" -v k="$kb" \
                'BEGIN { printf "| %s | %d | 12 | %d | %.1f | %.2f | %.0f |\n", m, n, o, o / n, o / h, k / 1024 }'
        done
    done
    echo
    echo "Medians of $rounds rounds on $(nproc) cores, the modes interleaved (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))."
    echo "The same 12 MP JPEGs as above; the median writes output.bmp once, the other modes after every image."
}
if [ "$only" = modes ]; then
    kept=$(sed '/^## By blend mode/,$d' "$table")
    { printf '%s\n' "$kept" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; modes_table; } >"$table.new"
    mv "$table.new" "$table"
    cat "$table"
    exit 0
fi
{
    echo "| images | MP | quorvane-overlay ms | ms per image | djpeg ms | overlay / djpeg | peak MB (overlay) | peak MB (djpeg) |"
    echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
} >"$table"
: >"$data"
for size in "${sizes[@]}"; do
    read -r mp _ <<<"$size"
    for count in "${counts[@]}"; do
        o_ms=$(cut -d' ' -f1 "$work/overlay-$mp-$count.runs" | median)
        o_kb=$(cut -d' ' -f2 "$work/overlay-$mp-$count.runs" | median)
        d_ms=$(cut -d' ' -f1 "$work/djpeg-$mp-$count.runs" | median)
        d_kb=$(cut -d' ' -f2 "$work/djpeg-$mp-$count.runs" | median)
        awk -v n="$count" -v mp="$mp" -v o="$o_ms" -v ok="$o_kb" -v d="$d_ms" -v dk="$d_kb" \
            'BEGIN { printf "| %d | %d | %d | %.1f | %d | %.2f | %.0f | %.0f |\n", n, mp, o, o / n, d, o / d, ok / 1024, dk / 1024 }' >>"$table"
        awk -v n="$count" -v mp="$mp" -v o="$o_ms" -v ok="$o_kb" -v d="$d_ms" \
            'BEGIN { printf "%d %d %.2f %.2f %.1f\n", mp, n, o / n, d / n, ok / 1024 }' >>"$data"
    done
done
load=$(cut -d' ' -f1-3 /proc/loadavg)
cat >>"$table" <<NOTE

Medians of $rounds interleaved rounds on $(nproc) cores (load average at the end: $load).
Photo-like JPEGs at quality 90 (bench/make_bench_images): 1 MP = 1152 x 864,
12 MP = 4000 x 3000, 48 MP = 8000 x 6000; $distinct distinct files a size, repeated in
order for longer lists (every entry is decoded all the same). djpeg decodes the same
list one file after another to /dev/null; peak memory is the largest resident size.
NOTE
modes_table >>"$table"

gnuplot <<PLOT
set terminal png size 1100,520 font ",10"
set output "$root/bench/scaling.png"
set multiplot layout 1,2 title "quorvane-overlay against djpeg as the list grows (medians of $rounds rounds)"
set xlabel "images in the list"
set logscale x 2
set xrange [1.6:160]
set xtics ("2" 2, "8" 8, "32" 32, "128" 128)
set grid
set key top right
set ylabel "ms per image"
set logscale y
plot for [mp in "1 12 48"] "$data" using (\$1 == mp + 0 ? \$2 : 1/0):3 with linespoints lw 2 title "overlay, ".mp." MP", \
     for [mp in "1 12 48"] "$data" using (\$1 == mp + 0 ? \$2 : 1/0):4 with linespoints dt 2 title "djpeg, ".mp." MP"
unset logscale y
set ylabel "peak memory of quorvane-overlay, MB"
set yrange [0:*]
plot for [mp in "1 12 48"] "$data" using (\$1 == mp + 0 ? \$2 : 1/0):5 with linespoints lw 2 title mp." MP"
unset multiplot
PLOT

cat "$table"
echo "Plot: $root/bench/scaling.png"
