#!/usr/bin/env bash
# Builds the fuzz targets in the asan preset's tree (clang, AddressSanitizer and
# UBSan, the same tree scripts/check.sh tests in) and runs each for a while
# (default 60 s each): the loader once for each format of the format table, once
# for any input, and the parsers; side by side, one a core.
#   bash fuzz/run.sh [SECONDS]
# Findings are written to build/asan/fuzz/crash-* and fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/asan
bash scripts/install-deps.sh --test
[ -f "$build/CMakeCache.txt" ] || cmake --preset asan >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_seeds fuzz_picture fuzz_parsers

corpus=$build/fuzz/corpus
mkdir -p "$corpus/picture" "$corpus/parsers"
QT_QPA_PLATFORM=offscreen "$build/fuzz/fuzz_seeds" "$corpus/picture"
# Seeds of the formats with their own decoders: the format tests' small files,
# made by the tests of the same tree when they ran already.
fixtures=$build/tests/format-fixtures
[ -f "$fixtures/manifest.txt" ] || {
    fixtures=$build/fuzz/format-fixtures
    scripts/make-format-fixtures.py "$fixtures"
}
find "$fixtures" -type f ! -name '*.ref.*' ! -name manifest.txt -size -60k \
    -exec cp {} "$corpus/picture/" \;
printf '/home/u//Pictures///a.jpg' >"$corpus/parsers/path"
printf '/opt/quorvane/Samples/a.jpg|/opt/quorvane/Samples/b.gif' >"$corpus/parsers/samples"

export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Runs as "NAME|TARGET|FORMAT": the loader once a row of the format table, then as
# a whole, then the parsers.
runs=()
for format in $(QT_QPA_PLATFORM=offscreen "$build/fuzz/fuzz_seeds" --formats); do
    runs+=("fuzz_picture-$format|picture|$format")
done
runs+=("fuzz_picture|picture|" "fuzz_parsers|parsers|")

# Runs in batches of one a core, each batch for the given seconds.
cores=$(nproc)
status=0
for ((first = 0; first < ${#runs[@]}; first += cores)); do
    batch=("${runs[@]:first:cores}")
    pids=()
    for run in "${batch[@]}"; do
        IFS='|' read -r name target format <<<"$run"
        echo "== $name for ${seconds}s"
        QUORVANE_FUZZ_FORMAT=$format "$build/fuzz/fuzz_$target" "$corpus/$target" \
            -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1 \
            -artifact_prefix="$build/fuzz/$name-" >"$build/fuzz/$name.log" 2>&1 &
        pids+=($!)
    done
    for i in "${!batch[@]}"; do
        name=${batch[$i]%%|*}
        if wait "${pids[$i]}"; then
            echo "== $name: no finding"
            tail -n 12 "$build/fuzz/$name.log"
        else
            echo "== $name: FAILED"
            tail -n 60 "$build/fuzz/$name.log"
            status=1
        fi
    done
done
exit $status
