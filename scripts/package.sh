#!/usr/bin/env bash
# Installs what is missing, makes the release build and the Debian package from it:
# build/release/quorvane_VERSION_ARCH.deb and quorvane-video_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --package
cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)"
cpack --preset release
