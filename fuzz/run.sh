#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for a while (default 60 s each): the loader once for each format of
# the format table, once for any input, and the parsers. bash fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
QUORVANE_EXTRA_PACKAGES="clang libclang-rt-14-dev libheif-examples webp libtiff-tools libjxl-tools python3-pil" \
    bash scripts/install-deps.sh
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -g -O1"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORVANE_TESTS=OFF -DQUORVANE_FUZZ=ON -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target fuzz_picture fuzz_parsers fuzz_seeds
corpus=build/fuzz/corpus
mkdir -p "$corpus/picture" "$corpus/parsers"
QT_QPA_PLATFORM=offscreen build/fuzz/fuzz/fuzz_seeds "$corpus/picture"
# Seeds of the formats with their own decoders: the format tests' small files.
scripts/make-format-fixtures.py build/fuzz/format-fixtures
find build/fuzz/format-fixtures -type f ! -name '*.ref.*' ! -name manifest.txt -size -60k \
    -exec cp {} "$corpus/picture/" \;
printf '/home/u//Pictures///a.jpg' >"$corpus/parsers/path"
printf '/opt/quorvane/Samples/a.jpg|/opt/quorvane/Samples/b.gif' >"$corpus/parsers/samples"
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
fuzz() { # NAME TARGET CORPUS
    echo "== $1 for ${seconds}s"
    build/fuzz/fuzz/$2 "$3" -max_total_time="$seconds" -rss_limit_mb=4096 \
        -max_len=65536 -print_final_stats=1 \
        -artifact_prefix=build/fuzz/ 2>&1 | tail -n 12 || status=1
}
# The loader once a row of the format table, then as a whole, then the parsers.
for format in $(QT_QPA_PLATFORM=offscreen build/fuzz/fuzz/fuzz_seeds --formats); do
    QUORVANE_FUZZ_FORMAT=$format fuzz "fuzz_picture ($format)" fuzz_picture "$corpus/picture"
done
fuzz fuzz_picture fuzz_picture "$corpus/picture"
fuzz fuzz_parsers fuzz_parsers "$corpus/parsers"
exit $status
