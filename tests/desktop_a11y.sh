#!/usr/bin/env bash
# Starts the built program on a virtual screen with the desktop's accessibility bus
# and reads its windows over AT-SPI, as a screen reader does (tests/atspi_check.py):
#   1. with the inspector open: every control of both windows has a name;
#   2. under a German locale: the buttons of Qt's own question are German, the
#      program's own texts are as they are.
# The user's settings, desktop and home are never touched.
#
# usage: desktop_a11y.sh BUILD_DIR
# Exits 77 (skipped) when the virtual screen or the accessibility bus cannot start.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: desktop_a11y.sh BUILD_DIR}
program=$build/app/quorvane
[ -x "$program" ] || { echo "FAIL: no program at $program" >&2; exit 1; }

skip() {
    echo "SKIP: $*" >&2
    exit 77
}
command -v xvfb-run >/dev/null || skip "no virtual screen: xvfb-run (xvfb)"
command -v dbus-run-session >/dev/null || skip "no session bus: dbus-run-session (dbus)"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "no accessibility bus: at-spi2-core"

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-a11y.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The program under LANG, with the inspector open or not, while the reader checks.
cat >"$work/session.sh" <<'EOF'
set -uo pipefail
# Is the accessibility bus there at all? Without it nothing can be read.
/usr/bin/python3 - <<'PY' || exit 77
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
Atspi.init()
Atspi.get_desktop(0).get_child_count()  # raises when the registry cannot be reached
PY
"$PROGRAM" 2>"$HOME/program.log" &
pid=$!
/usr/bin/python3 "$CHECK" "$MODE" >&3 2>&4
result=$?
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$result" -eq 0 ] || sed 's/^/program: /' "$HOME/program.log" >&4
exit "$result"
EOF

# $1 the check, $2 the locale, $3 whether the inspector was left open.
run_session() {
    local home=$work/home-$1
    mkdir -p "$home/Desktop" "$home/.config/Tarnwick" "$home/runtime"
    chmod 700 "$home/runtime"
    if [ "$3" = open ]; then
        printf '[Inspector]\nOpen=true\n' >"$home/.config/Tarnwick/Quorvane.ini"
    fi
    local status=0
    env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u QT_QPA_PLATFORM \
        HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_RUNTIME_DIR="$home/runtime" LANG="$2" QT_QPA_PLATFORM=xcb \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
        PROGRAM="$program" CHECK="$source_dir/tests/atspi_check.py" MODE="$1" \
        timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" \
        dbus-run-session -- bash "$work/session.sh" 3>&1 4>&2 >"$home/buses.log" 2>&1 || status=$?
    [ "$status" -eq 77 ] && skip "the accessibility bus did not start: $(tail -n3 "$home/buses.log")"
    if [ "$status" -ne 0 ]; then
        sed 's/^/bus: /' "$home/buses.log" >&2
        echo "FAIL: the $1 check under $2" >&2
        exit 1
    fi
}

run_session names C.UTF-8 open

# A German user: the locale made here when the system has not generated it.
german=de_DE.UTF-8
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
    [ -f /usr/share/i18n/locales/de_DE ] || skip "no German locale source: locales"
    mkdir -p "$work/locale"
    localedef -i de_DE -f UTF-8 "$work/locale/$german" 2>/dev/null ||
        [ -f "$work/locale/$german/LC_CTYPE" ] || skip "the German locale cannot be made"
    export LOCPATH=$work/locale
fi
run_session german-question "$german" closed

echo "accessibility and locale checks passed on a virtual screen"
