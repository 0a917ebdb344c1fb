#!/usr/bin/env bash
# Draws the example images into Samples/.
set -euo pipefail
cd "$(dirname "$0")/.."
QUORVANE_EXTRA_PACKAGES="qt6-svg-dev" bash scripts/install-deps.sh
build=build/tools
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF \
    -DQUORVANE_TOOLS=ON >/dev/null
cmake --build "$build" --target quorvane-make-samples
"$build/tools/quorvane-make-samples" Samples
