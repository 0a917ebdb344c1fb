#!/usr/bin/env bash
# Installs Quorvane into a temporary prefix, checks the installed layout, then runs
# the installed programs on the installed example images and compares each
# output.bmp with the composite of the samples in the order the program lists them:
#   1. quorvane-overlay on the samples;
#   2. the window under Xvfb, driven with xdotool: "Load Sample/Example Files" twice
#      (answering No), the output folder typed into its field, "Start Overlaying Images".
#
# usage: install_smoke.sh [BUILD_DIR CHECKER]
#   BUILD_DIR  a built tree to install from (CTest passes its own);
#   CHECKER    its sample_composite_check.
# Without arguments a fresh tree is configured and built from this checkout first.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

build=${1:-}
checker=${2:-}
if [ -z "$build" ]; then
    build=$work/build
    cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQUORVANE_TESTS=ON >/dev/null
    cmake --build "$build" --target quorvane quorvane-overlay sample_composite_check
    checker=$build/tests/sample_composite_check
fi
[ -x "$checker" ] || fail "no checker at $checker"

# The built program finds its samples beside itself, as the installed one does.
for sample in "$source_dir"/Samples/*; do
    cmp -s "$sample" "$build/app/Samples/$(basename "$sample")" ||
        fail "$(basename "$sample") is not beside the built program"
done

# --- Install and look at what arrived -------------------------------------------
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }

install_dir=$(sed -n 's/^QUORVANE_INSTALL_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
program_dir=$prefix/${install_dir:-lib/quorvane}
for program in quorvane quorvane-overlay; do
    [ -x "$program_dir/$program" ] || fail "$program is not in the program folder"
    [ "$(readlink -f "$prefix/bin/$program")" = "$(readlink -f "$program_dir/$program")" ] ||
        fail "bin/$program does not start the installed $program"
done
[ "$(PATH="$prefix/bin:/usr/bin:/bin" command -v quorvane)" = "$prefix/bin/quorvane" ] ||
    fail "quorvane is not found on the PATH"

for ext in bmp gif jpg; do
    compgen -G "$program_dir/Samples/*.$ext" >/dev/null || fail "no .$ext sample installed"
done
for name in HAND-M.CUR drag.ico x/o.cjs; do
    if [ -f "$source_dir/assets/$name" ]; then
        cmp -s "$source_dir/assets/$name" "$program_dir/$name" || fail "$name is not installed"
    fi
done

entry=$prefix/share/applications/org.quorvane.Quorvane.desktop
[ -f "$entry" ] || fail "no desktop entry"
for line in "[Desktop Entry]" "Type=Application" "Name=Quorvane" "Exec=$prefix/bin/quorvane" \
    "Icon=org.quorvane.Quorvane"; do
    grep -qxF -- "$line" "$entry" || fail "desktop entry lacks '$line'"
done
grep -qx 'Categories=.*Graphics;.*' "$entry" || fail "desktop entry is in no Graphics menu"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop entry does not validate"
fi
# One drawing at every size: the files are the ones the window has built in.
for size in 16 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/org.quorvane.Quorvane.png
    cmp -s "$icon" "$source_dir/assets/icon/quorvane-$size.png" || fail "no ${size}px icon"
done
cmp -s "$prefix/share/icons/hicolor/scalable/apps/org.quorvane.Quorvane.svg" \
    "$source_dir/assets/icon/quorvane.svg" || fail "no scalable icon"
[ -f "$prefix/share/metainfo/org.quorvane.Quorvane.metainfo.xml" ] || fail "no metainfo"
for page in quorvane quorvane-overlay; do
    [ "$(gzip -dc "$prefix/share/man/man1/$page.1.gz" | head -c 4)" = ".TH " ] ||
        fail "no manual page $page.1"
done

mapfile -t samples < <("$checker" list "$program_dir/Samples")
[ "${#samples[@]}" -ge 4 ] || fail "fewer than four samples listed"

# --- The console companion on the installed samples --------------------------------
mkdir "$work/console"
"$prefix/bin/quorvane-overlay" "$work/console" "${samples[@]}" 2>"$work/console.log" ||
    { cat "$work/console.log" >&2; fail "quorvane-overlay failed"; }
"$checker" compare "$work/console/output.bmp" "${samples[@]}" ||
    fail "quorvane-overlay wrote a different composite"

# --- The window under Xvfb -----------------------------------------------------------
command -v xvfb-run >/dev/null || fail "xvfb-run is missing (scripts/install-deps.sh --test)"
command -v xdotool >/dev/null || fail "xdotool is missing (scripts/install-deps.sh --test)"
mkdir -p "$work/home/Desktop" "$work/window" "$work/runtime"
chmod 700 "$work/runtime"

cat >"$work/gui.sh" <<'EOF'
set -euo pipefail
fail() {
    echo "FAIL: $*" >&2
    echo "windows shown:" >&2
    xdotool search --onlyvisible --name '.' getwindowname %@ >&2 2>/dev/null || true
    exit 1
}
# Waits until the number of visible windows titled Quorvane is $1.
windows_become() {
    for _ in $(seq 100); do
        [ "$(xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null | wc -l)" -eq "$1" ] &&
            return 0
        sleep 0.1
    done
    return 1
}

export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
export XDG_RUNTIME_DIR=$WORK/runtime QT_QPA_PLATFORM=xcb
"$PREFIX/bin/quorvane" 2>"$WORK/window.log" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvane$' | head -n1) ||
    fail "the window did not appear"
settings=$XDG_CONFIG_HOME/Tarnwick/Quorvane.ini
grep -q '^Snapshot=.' "$settings" || fail "the first start stored no Snapshot"

# Control centres in window pixels, from the layout in twips (15 twips a pixel).
for press in 1 2; do
    xdotool mousemove --window "$wid" 400 265 click 1 # Load Sample/Example Files
    windows_become 2 || fail "no question after load $press"
    xdotool key Escape # No
    windows_become 1 || fail "the question stayed open after load $press"
done
xdotool mousemove --window "$wid" 242 315 click 1 key ctrl+a type "$OUT/" # Text1
xdotool mousemove --window "$wid" 268 359 click 1 # Start Overlaying Images

for _ in $(seq 120); do
    if [ -f "$OUT/output.bmp" ] &&
        "$CHECKER" compare "$OUT/output.bmp" "${SAMPLES[@]}" 2>/dev/null; then
        exit 0
    fi
    sleep 1
done
"$CHECKER" compare "$OUT/output.bmp" "${SAMPLES[@]}" || true
fail "the window's output.bmp is not the composite of the samples"
EOF

printf '%s\n' "${samples[@]}" >"$work/samples.txt"
WORK=$work PREFIX=$prefix OUT=$work/window CHECKER=$checker \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    bash -c 'mapfile -t SAMPLES <"$WORK/samples.txt"; source "$WORK/gui.sh"' ||
    { cat "$work/window.log" >&2 2>/dev/null; fail "the installed window did not produce the composite"; }

echo "install smoke test passed: ${#samples[@]} samples, prefix layout, console and window runs"
