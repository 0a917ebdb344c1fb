#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over every C++ source of ours
# that the build compiles (its compile_commands.json), and fails on any finding.
#   bash scripts/tidy.sh [BUILD_DIR]     (default: the tests preset, build/tests)
# The build is brought up to date first: the tests include sources made by moc.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
QUORVANE_EXTRA_PACKAGES="clang-tidy python3" bash scripts/install-deps.sh
build=${1:-build/tests}
if [ ! -f "$build/compile_commands.json" ]; then
    [ "$build" = build/tests ] || { echo "no compile_commands.json in $build" >&2; exit 2; }
    cmake --preset tests >/dev/null
fi
cmake --build "$build" -j"$(nproc)" >/dev/null

# Our own sources only: what moc and rcc generate lives in the build folder.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, os, sys
database, root = sys.argv[1], sys.argv[2]
seen = set()
for entry in json.load(open(database)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, root)
    if relative.startswith(("..", "build")) or path in seen:
        continue
    seen.add(path)
    print(path)
PY
)
[ ${#files[@]} -gt 0 ] || { echo "no sources of ours in $build/compile_commands.json" >&2; exit 2; }
echo "clang-tidy over ${#files[@]} files" >&2
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet
echo "clang-tidy: no findings" >&2
