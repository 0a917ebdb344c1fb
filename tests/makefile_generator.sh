#!/usr/bin/env bash
# Configures this checkout with CMake's default generator on this system (Unix
# Makefiles) and builds the one target whose rules write into folders of their own
# (the compressed manual pages and changelog, the sample copies): a rule that leaves its output's folder
# to the generator works with Ninja only. Nothing is compiled.
#
# usage: makefile_generator.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-make.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake -S "$source_dir" -B "$work/build" -G "Unix Makefiles" -DQUORVANE_TESTS=OFF >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; echo "FAIL: configure with Unix Makefiles" >&2; exit 1; }
cmake --build "$work/build" --target quorvane_compressed quorvane_samples ||
    { echo "FAIL: build with Unix Makefiles" >&2; exit 1; }
for file in packaging/changelog.gz man/quorvane.1.gz man/quorvane-overlay.1.gz; do
    gzip -t "$work/build/$file" || { echo "FAIL: $file" >&2; exit 1; }
done
echo "Unix Makefiles: configured and built"
