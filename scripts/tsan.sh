#!/usr/bin/env bash
# Builds the look-ahead loader's and the overlay runs' tests with ThreadSanitizer
# and runs them; any data race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --preset tsan -j"$(nproc)"
