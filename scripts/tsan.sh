#!/usr/bin/env bash
# Builds the tests of our threads (the look-ahead loader, the blend's helper, the
# overlay runs, the inspector's header worker) with ThreadSanitizer and runs them;
# any data race fails the run. Qt and libjpeg are not built with
# ThreadSanitizer: Qt's own pool threads hand memory over through futexes it
# cannot see, so the preset has it ignore what those libraries do
# (ignore_noninstrumented_modules) and check our code, which is instrumented.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --preset tsan -j"$(nproc)"
