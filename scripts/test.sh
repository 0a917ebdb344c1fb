#!/usr/bin/env bash
# Installs what is missing, builds Quorvane with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
cmake --preset dev >/dev/null
cmake --build build/dev -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --preset dev -j"$(nproc)"
