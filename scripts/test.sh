#!/usr/bin/env bash
# Installs what is missing, builds Quorvane with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh
stage "Installing the packages the tests need" bash scripts/install-deps.sh --test
stage "Building the tests preset (gcc, build/tests)" \
    bash -c 'cmake --preset tests >/dev/null && cmake --build build/tests -j"$(nproc)"'
stage_header "Running every test (build/tests)"
export QT_QPA_PLATFORM=offscreen
ctest --preset tests -j"$(nproc)"
