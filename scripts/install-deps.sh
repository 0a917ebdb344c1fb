#!/usr/bin/env bash
# Installs the Debian 12 packages Quorvane needs, when missing.
#
#   install-deps.sh            building and running the program (the run command)
#   install-deps.sh --package  that, and making the .deb
#   install-deps.sh --test     that, and the tests and developer tools (the test command)
#
# A script that needs more for itself names it in QUORVANE_EXTRA_PACKAGES="a b".
set -euo pipefail

# Building and running the program.
runtime_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools
    qt6-qpa-plugins   # the window on X11 and Wayland
    libjpeg62-turbo-dev libpng-dev libgif-dev  # JPEG, PNG, GIF
    fonts-liberation  # metric-compatible stand-in for the window's Arial
    xdg-utils         # opens files, folders and web pages
    qt6-translations-l10n  # Qt's own texts (dialog buttons) in the user's language
    libheif-dev libwebp-dev libtiff-dev libjxl-dev  # HEIF and AVIF, WebP, TIFF, JPEG XL
    libraw-dev        # camera RAW and DNG
    liblcms2-dev      # embedded colour profiles to sRGB
    libdeflate-dev    # the PNG frames a run keeps
    libavcodec-dev libavformat-dev libswscale-dev libavutil-dev  # the video module
)
# Making the .deb: dpkg-shlibdeps works out its dependencies, with file's help.
package_packages=(
    dpkg-dev file
)
# The tests and the checks they run, and the developer's tools.
test_packages=(
    git clang-format
    clang clang-tidy libclang-rt-14-dev    # the sanitizer and fuzzing build, clang-tidy (check.sh)
    xvfb xauth xdotool                     # the installed window, driven on a virtual screen
    dbus at-spi2-core gir1.2-atspi-2.0 python3-gi  # both windows read as a screen reader does
    locales                                # a German locale made for the translations test
    desktop-file-utils appstream lintian   # the desktop entry, metainfo and .deb checks
    devscripts                             # hardening-check on the packaged programs
    man-db                                 # the manual pages
    libbenchmark-dev                       # bench/
    linux-perf valgrind                    # profiling: perf record, callgrind
    # Debian's encoders and reference decoders, for the picture format fixtures
    libheif-examples webp libtiff-tools libjxl-tools python3-pil
    liblcms2-utils    # tificc: the colour profile fixtures' reference
    libraw-bin        # dcraw_emu: the DNG fixtures' reference
    ffmpeg                                 # ffprobe and ffmpeg check the videos
)

packages=("${runtime_packages[@]}")
case "${1:-}" in
"") ;;
--package) packages+=("${package_packages[@]}") ;;
--test) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: install-deps.sh [--package | --test]" >&2
    exit 2
    ;;
esac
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
# apt's own progress shows: a first install takes minutes. Another install under
# way is waited for rather than failed on.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
"${as_root[@]}" apt-get "${wait_for_lock[@]}" update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${wait_for_lock[@]}" install -y \
    --no-install-recommends "${missing[@]}"
