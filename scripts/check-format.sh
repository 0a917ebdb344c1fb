#!/usr/bin/env bash
# Fails when a C++ file of the project is not formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || {
    echo "clang-format is not installed (bash scripts/install-deps.sh --test installs it)" >&2
    exit 1
}
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
