#!/usr/bin/env bash
# The colour profile benchmark, one command: builds the release console program,
# makes the overlay benchmark's 8 JPEGs of 4000 x 3000 (kept in the work folder,
# never committed) and the same 8 with an Adobe RGB-like profile embedded
# (scripts/icc_profiles.py), then times quorvane-overlay on both sets, interleaved
# round by round, each twice in a row (the second run is judged; see
# run-overlay-bench.sh for why), and once more on the profiled set with
# --no-colour-management. Target: the profiled set within 1.25 x the plain one.
# Prints medians and the ratio. Not part of the tests.
#
# Environment: ROUNDS (default 5),
#              QUORVANE_BENCH_DIR (default ${TMPDIR:-/tmp}/quorvane-overlay-bench).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${ROUNDS:-5}
work=${QUORVANE_BENCH_DIR:-${TMPDIR:-/tmp}/quorvane-overlay-bench}
build=$root/build/bench

QUORVANE_EXTRA_PACKAGES="libbenchmark-dev" "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target quorvane-overlay make_bench_images >/dev/null
overlay=$build/app/quorvane-overlay

mkdir -p "$work/in" "$work/profiled" "$work/out"
if [ ! -f "$work/in/photo08.jpg" ]; then
    echo "Making inputs in $work/in ..." >&2
    "$build/bench/make_bench_images" "$work/in" 8 4000 3000 both
fi
/usr/bin/python3 - "$root/scripts" "$work/in" "$work/profiled" <<'PY'
import glob, os, sys
sys.path.insert(0, sys.argv[1])
import icc_profiles
icc = icc_profiles.profile("adobe-rgb")
for path in sorted(glob.glob(os.path.join(sys.argv[2], "photo0?.jpg"))):
    with open(path, "rb") as f:
        jpeg = f.read()
    with open(os.path.join(sys.argv[3], os.path.basename(path)), "wb") as f:
        f.write(icc_profiles.jpeg_with_profile(jpeg, icc))
PY
plain=("$work"/in/photo0?.jpg)
profiled=("$work"/profiled/photo0?.jpg)

source "${BASH_SOURCE%/*}/timing.sh"

rm -f "$work"/colour-*.ms
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((round = 1; round <= rounds; round++)); do
    echo "Round $round of $rounds ..." >&2
    for set in plain profiled raw; do
        case $set in
        plain) args=("${plain[@]}") ;;
        profiled) args=("${profiled[@]}") ;;
        raw) args=(--no-colour-management "${profiled[@]}") ;;
        esac
        time_ms "$work/colour-$set-first.ms" "$overlay" "$work/out" "${args[@]}"
        time_ms "$work/colour-$set.ms" "$overlay" "$work/out" "${args[@]}"
    done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
p=$(median "$work/colour-plain.ms")
q=$(median "$work/colour-profiled.ms")
r=$(median "$work/colour-raw.ms")
echo "load average before: $load_before, after: $load_after"
echo "8 x 12 MP JPEG, no profile:                   $p ms"
echo "8 x 12 MP JPEG, Adobe RGB profile:            $q ms  ($(awk -v a="$q" -v b="$p" 'BEGIN { printf "%.2f", a / b }') x; target 1.25 x)"
echo "the same, --no-colour-management:             $r ms"
