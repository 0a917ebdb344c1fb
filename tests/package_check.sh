#!/usr/bin/env bash
# Makes the Debian package from a built tree and checks it: its control fields,
# that it holds exactly what cmake --install puts under /usr, that the unpacked
# programs run and find their files, that the desktop entry and the metainfo
# validate, that lintian finds no error, that the programs are hardened and carry no
# run-time search path, and that a second package of the same tree is the same bytes.
#
# usage: package_check.sh BUILD_DIR VERSION
#   BUILD_DIR  a built tree (CTest passes its own, so nothing is compiled again);
#   VERSION    the project's version, which the package, its changelog and the
#              metainfo's latest release must carry.
set -euo pipefail

build=$1
version=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli readelf \
    hardening-check; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh --test)"
done

# --- Make it ---------------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb=$work/out/quorvane_${version}_$arch.deb
video_deb=$work/out/quorvane-video_${version}_$arch.deb
[ -f "$deb" ] && [ -f "$video_deb" ] && [ "$(find "$work/out" -maxdepth 1 -name '*.deb' | wc -l)" -eq 2 ] ||
    fail "cpack made not exactly quorvane and quorvane-video: $(ls "$work/out")"

# --- Control fields ------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvane ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), not $version"
[ "$(field Recommends)" = "xdg-utils, qt6-translations-l10n, qt6-wayland, quorvane-video" ] ||
    fail "Recommends is '$(field Recommends)'"
[ -z "$(field Homepage)" ] || fail "the package names a home page that does not exist"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
# The run-time dependencies come from the libraries the programs link.
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libjpeg62-turbo \
    libheif1 libwebp7 libwebpdemux2 libtiff6 libjxl0.7 libraw20; do
    [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
        fail "Depends lacks $library: $depends"
done
# FFmpeg is the video module's alone, never the program's.
[[ "$depends" != *libav* && "$depends" != *libswscale* ]] || fail "quorvane depends on FFmpeg: $depends"
video_depends=$(dpkg-deb -f "$video_deb" Depends)
for library in "quorvane (= $version)" libavcodec59 libavformat59 libswscale6; do
    [[ "$video_depends" == *"$library"* ]] || fail "quorvane-video's Depends lacks $library: $video_depends"
done

# --- Contents: what cmake --install puts under /usr, nothing more or less ------------
DESTDIR=$work/installed cmake --install "$build" --prefix /usr >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
(cd "$work/installed" && find . -mindepth 1 ! -type d | sed 's|^\./|/|' | sort) >"$work/installed.txt"
dpkg-deb -x "$deb" "$work/unpacked"
dpkg-deb -x "$video_deb" "$work/unpacked"
(cd "$work/unpacked" && find . -mindepth 1 ! -type d | sed 's|^\./|/|' | sort) >"$work/packaged.txt"
diff -u "$work/installed.txt" "$work/packaged.txt" >&2 ||
    fail "the package and cmake --install differ"
for path in /usr/bin/quorvane /usr/bin/quorvane-overlay /usr/lib/quorvane/quorvane \
    /usr/lib/quorvane/quorvane-overlay /usr/lib/quorvane/formats/quorvane-pictureformats.so \
    /usr/lib/quorvane/video/quorvane-video.so /usr/share/doc/quorvane-video/copyright \
    /usr/lib/quorvane/HAND-M.CUR /usr/lib/quorvane/drag.ico \
    /usr/share/applications/org.quorvane.Quorvane.desktop \
    /usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/org.quorvane.Quorvane.svg \
    /usr/share/man/man1/quorvane.1.gz /usr/share/man/man1/quorvane-overlay.1.gz \
    /usr/share/doc/quorvane/copyright /usr/share/doc/quorvane/changelog.gz; do
    grep -qxF "$path" "$work/packaged.txt" || fail "the package lacks $path"
done
for size in 16 24 32 48 64 128 256; do
    cmp -s "$work/unpacked/usr/share/icons/hicolor/${size}x$size/apps/org.quorvane.Quorvane.png" \
        "$source_dir/assets/icon/quorvane-$size.png" || fail "the ${size}px icon is not ours"
done
for sample in "$source_dir"/Samples/*; do
    cmp -s "$sample" "$work/unpacked/usr/lib/quorvane/Samples/$(basename "$sample")" ||
        fail "sample $(basename "$sample") is not packaged"
done
[ "$(readlink "$work/unpacked/usr/bin/quorvane")" = ../lib/quorvane/quorvane ] ||
    fail "/usr/bin/quorvane does not lead to the program folder"

# --- The packaged files say what they should --------------------------------------
entry=$work/unpacked/usr/share/applications/org.quorvane.Quorvane.desktop
grep -qxF "Exec=/usr/bin/quorvane" "$entry" || fail "the desktop entry does not start /usr/bin/quorvane"
grep -qxF "Icon=org.quorvane.Quorvane" "$entry" || fail "the desktop entry names another icon"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
metainfo=$work/unpacked/usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "the metainfo does not validate"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo's releases lack $version"
[ "$(gzip -dc "$work/unpacked/usr/share/doc/quorvane/changelog.gz" | head -n1)" = \
    "quorvane ($version) unstable; urgency=medium" ] || fail "the changelog does not start at $version"
copyright=$work/unpacked/usr/share/doc/quorvane/copyright
[ "$(head -n1 "$copyright")" = \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "copyright is not in the machine-readable format"
grep -qxF "License: GPL-3.0-or-later" "$copyright" || fail "copyright names another licence"
for page in quorvane quorvane-overlay; do
    gzip -dc "$work/unpacked/usr/share/man/man1/$page.1.gz" | grep -qF "Quorvane $version" ||
        fail "$page.1 is not the page of $version"
done

# --- The unpacked programs run and find what lies beside them -------------------
unpacked_overlay=$work/unpacked/usr/bin/quorvane-overlay
[ "$("$unpacked_overlay" --version)" = "quorvane-overlay $version" ] ||
    fail "the packaged quorvane-overlay does not start"
mkdir "$work/run"
find "$work/unpacked/usr/lib/quorvane/Samples" -type f -print0 | sort -z |
    "$unpacked_overlay" --quiet --null --files-from - "$work/run" ||
    fail "the packaged quorvane-overlay failed on the packaged samples"
[ -s "$work/run/output.bmp" ] || fail "no output.bmp from the packaged samples"
# The formats module beside the packaged program is found and decodes a TIFF, and
# with it Qt's readers a portable pixmap (the console program itself has no Qt Gui).
/usr/bin/python3 -c 'import sys; from PIL import Image; Image.new("RGB", (6, 4), (200, 30, 10)).save(sys.argv[1])' \
    "$work/red.tif" || fail "python3-pil is missing (scripts/install-deps.sh --test)"
printf 'P6\n6 4\n255\n' >"$work/green.ppm"
for ((i = 0; i < 24; i++)); do printf '\012\310\036' >>"$work/green.ppm"; done
mkdir "$work/run-formats"
first_sample=$(find "$work/unpacked/usr/lib/quorvane/Samples" -type f | sort | head -n1)
"$unpacked_overlay" --quiet "$work/run-formats" "$first_sample" "$work/red.tif" ||
    fail "the packaged quorvane-overlay did not decode a TIFF"
"$unpacked_overlay" --quiet "$work/run-formats" "$first_sample" "$work/green.ppm" ||
    fail "the packaged quorvane-overlay did not decode a portable pixmap"

# The video module beside the packaged program is found and makes a video.
"$unpacked_overlay" --quiet --video "$work/run/samples.mp4" "$work/run" \
    "$first_sample" "$first_sample" || fail "the packaged quorvane-overlay made no video"
[ -s "$work/run/samples.mp4" ] || fail "the packaged video module wrote nothing"

# --- The packaged files carry no date of their own and no dead address ------------
for page in quorvane quorvane-overlay; do
    gzip -dc "$work/unpacked/usr/share/man/man1/$page.1.gz" | head -n1 |
        grep -qE '^\.TH [A-Z-]+ 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}"' || fail "$page.1 carries no date"
done
! grep -F "quorvane.org/" "$metainfo" || fail "the metainfo names a page on quorvane.org"
for page in quorvane quorvane-overlay; do
    ! gzip -dc "$work/unpacked/usr/share/man/man1/$page.1.gz" | grep -F "quorvane.org/" ||
        fail "$page.1 names a page on quorvane.org"
done
grep -qF "Ctrl+I" "$metainfo" || fail "the metainfo does not name Ctrl+I"
for format in HEIC AVIF WebP TIFF "JPEG XL"; do
    grep -qF "$format" "$metainfo" || fail "the metainfo does not name $format"
    gzip -dc "$work/unpacked/usr/share/man/man1/quorvane.1.gz" | grep -qF "$format" ||
        fail "quorvane.1 does not name $format"
done

# --- No run-time search path; Debian's hardening ---------------------------------
programs=("$work/unpacked/usr/lib/quorvane/quorvane" "$work/unpacked/usr/lib/quorvane/quorvane-overlay"
    "$work/unpacked/usr/lib/quorvane/formats/quorvane-pictureformats.so"
    "$work/unpacked/usr/lib/quorvane/video/quorvane-video.so")
for program in "${programs[@]}"; do
    ! readelf -d "$program" | grep -qE '\((RUNPATH|RPATH)\)' || fail "$program carries a search path"
done
# A tree configured without the hardening flags cannot give a hardened package.
if grep -qx 'QUORVANE_HARDENING:BOOL=ON' "$build/CMakeCache.txt"; then
    # Control-flow protection is not judged: the code is built with it, but its
    # marker only reaches a program when every object linked into it carries one,
    # which some of Debian 12's own objects and libraries do not.
    hardening-check --nocfprotection "${programs[@]:0:2}" >"$work/hardening.log" 2>&1 ||
        { cat "$work/hardening.log" >&2; fail "hardening-check finds an unhardened program"; }
    lintian --info --pedantic "$deb" >"$work/lintian-pedantic.log" 2>&1 || true
    ! grep -E 'hardening-' "$work/lintian-pedantic.log" >&2 || fail "lintian reports missing hardening"
else
    echo "hardening not checked: $build was configured with QUORVANE_HARDENING off" >&2
fi

# --- lintian: no error; warnings are shown ----------------------------------------
status=0
lintian --fail-on error "$deb" "$video_deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" >&2 || true
[ "$status" -eq 0 ] || fail "lintian reports an error"

# --- Reproducible: packing the same tree again gives the same bytes -----------------
sleep 1 # a time stamp taken from the clock would differ now
cpack --config "$build/CPackConfig.cmake" -B "$work/out-again" >"$work/cpack-again.log" 2>&1 ||
    { cat "$work/cpack-again.log" >&2; fail "the second cpack failed"; }
cmp "$deb" "$work/out-again/$(basename "$deb")" || fail "two packages of one tree differ"
cmp "$video_deb" "$work/out-again/$(basename "$video_deb")" || fail "two video packages of one tree differ"

echo "package check passed: $(basename "$deb") $(basename "$video_deb")"
