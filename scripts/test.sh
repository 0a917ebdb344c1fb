#!/usr/bin/env bash
# Installs what is missing, builds Quorvane with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
cmake --preset tests >/dev/null
cmake --build build/tests -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --preset tests -j"$(nproc)"
