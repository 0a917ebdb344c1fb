#!/usr/bin/env bash
# The checks CI runs beside the test command: one clang build with AddressSanitizer
# and UBSan (the asan preset, build/asan: it is also the clang build and holds the
# fuzz targets) running every test of compiled code, clang-tidy over the sources it
# compiles, and a short run of every fuzz target.
#   bash scripts/check.sh [FUZZ_SECONDS]      (default 20 s a fuzz run)
# QUORVANE_TIDY=0 leaves clang-tidy out (CI does, for now: see README).
# clang-tidy runs beside the tests at the lowest priority: the tests leave much of
# the processor idle (they wait for windows, timers and the programs they start),
# and tidy takes only what they leave.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh
seconds=${1:-20}
stage "Installing the packages the checks need" bash scripts/install-deps.sh --test
stage "Building the asan preset (clang, ASan and UBSan, build/asan)" \
    bash -c 'cmake --preset asan >/dev/null && cmake --build build/asan -j"$(nproc)"'

with_tidy=${QUORVANE_TIDY:-1}
tidy_log=build/asan/tidy.log
if [ "$with_tidy" != 0 ]; then
    # In a session of its own, so that a failing stage can end it with all its processes.
    setsid -w nice -n 19 bash scripts/tidy.sh build/asan >"$tidy_log" 2>&1 &
    tidy=$!
    trap 'kill -- -"$tidy" 2>/dev/null || true' EXIT
fi
# The tests' format check and package check read files, not compiled code: they
# run in the test command's build.
stage "Running the tests under ASan and UBSan (build/asan, clang-tidy beside them)" \
    env QT_QPA_PLATFORM=offscreen ctest --preset asan -j"$(nproc)"
stage "Fuzzing every target for ${seconds} s" bash fuzz/run.sh "$seconds"
[ "$with_tidy" != 0 ] || exit 0

stage_header "clang-tidy over every source build/asan compiles (beside the stages above)"
start=$SECONDS
cpu=$(stage_cpu)
status=0
wait "$tidy" || status=$?
trap - EXIT
cat "$tidy_log"
if [ "$status" -ne 0 ]; then
    echo "==== clang-tidy: FAILED (status $status)"
    exit "$status"
fi
printf '==== clang-tidy: done, %d s waited for after the stages above (CPU %d s in all)\n' \
    "$((SECONDS - start))" "$((($(stage_cpu) - cpu) / 100))"
