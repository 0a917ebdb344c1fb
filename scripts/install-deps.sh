#!/usr/bin/env bash
# Installs the Debian 12 packages Quorvane needs to build, run and test, when missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang-format
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
    libjpeg62-turbo-dev libjpeg-turbo-progs libpng-dev libgif-dev
    python3 python3-pil
    fonts-liberation
    xvfb xauth xdotool desktop-file-utils
    libbenchmark-dev
)
if [ "${QUORVANE_EXTRA_PACKAGES:-}" ]; then
    read -r -a extra <<<"$QUORVANE_EXTRA_PACKAGES"
    packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
