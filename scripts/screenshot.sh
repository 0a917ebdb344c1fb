#!/usr/bin/env bash
# Builds Quorvane, starts it as a new user would (fresh home, no settings) on a
# virtual screen and saves the window to docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
QUORVANE_EXTRA_PACKAGES="imagemagick xvfb xauth" bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)"

home=$(mktemp -d /tmp/quorvane-newuser.XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Desktop" docs
export HOME="$home"
unset XDG_CONFIG_HOME
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    build/release/app/quorvane &
    program=$!
    sleep 3
    import -window root "$0"
    kill "$program"
' "$home/root.png"
# The window is all that is not the black screen around it.
convert "$home/root.png" -trim +repage docs/screenshot.png
echo "Stored settings of the first start:"
cat "$home/.config/Tarnwick/Quorvane.ini"
