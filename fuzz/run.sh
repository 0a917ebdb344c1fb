#!/usr/bin/env bash
# Builds the fuzz targets in the asan preset's tree (clang, AddressSanitizer and
# UBSan, the same tree scripts/check.sh tests in) and runs every target for a
# while, side by side, one a core:  bash fuzz/run.sh [SECONDS]   (default 60 s)
# Findings are written to build/asan/fuzz/crash-* and fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(picture parsers)
build=build/asan
bash scripts/install-deps.sh --test
[ -f "$build/CMakeCache.txt" ] || cmake --preset asan >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_seeds "${targets[@]/#/fuzz_}"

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
# Targets run in batches of one a core, each batch for the given seconds.
cores=$(nproc)
status=0
for ((first = 0; first < ${#targets[@]}; first += cores)); do
    batch=("${targets[@]:first:cores}")
    pids=()
    for target in "${batch[@]}"; do
        echo "== fuzz_$target for ${seconds}s"
        "$build/fuzz/fuzz_$target" "$corpus/$target" -max_total_time="$seconds" -rss_limit_mb=4096 \
            -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/fuzz/" \
            >"$build/fuzz/fuzz_$target.log" 2>&1 &
        pids+=($!)
    done
    for i in "${!batch[@]}"; do
        target=${batch[$i]}
        if wait "${pids[$i]}"; then
            echo "== fuzz_$target: no finding"
            tail -n 12 "$build/fuzz/fuzz_$target.log"
        else
            echo "== fuzz_$target: FAILED"
            tail -n 60 "$build/fuzz/fuzz_$target.log"
            status=1
        fi
    done
done
exit $status
