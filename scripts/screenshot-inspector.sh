#!/usr/bin/env bash
# Makes docs/screenshot-inspector.png: the main window and the inspector beside it
# in the middle of a run, on a virtual screen with a plain window manager.
#
# The program runs from a folder of its own whose "Samples" holds pictures this
# script draws: coloured discs on white, one a picture, large enough that a run
# takes a few seconds, with one smaller and one larger picture, a cut-off bitmap
# and a text file among them. The user's settings and desktop are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
QUORVANE_EXTRA_PACKAGES="imagemagick openbox x11-apps" bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build/release -j2 --target quorvane quorvane-overlay

work=$(mktemp -d /tmp/quorvane-inspector-shot.XXXXXX)
trap 'rm -rf "$work"' EXIT
program=$work/program
home=$work/home
mkdir -p "$program/Samples" "$home/Desktop" "$home/.config/Tarnwick" docs
cp build/release/app/quorvane build/release/app/HAND-M.CUR build/release/app/drag.ico "$program/"

# Eight discs going round the canvas, each of its own colour; the composite shows
# how much more the later ones weigh.
colours=(
    "rgb(200,30,40)" "rgb(230,120,20)" "rgb(220,200,10)" "rgb(60,170,50)"
    "rgb(20,160,170)" "rgb(40,80,210)" "rgb(130,50,190)" "rgb(210,40,150)"
)
width=6000
height=4500
for i in "${!colours[@]}"; do
    n=$((i + 1))
    x=$(awk -v i="$i" -v w="$width" 'BEGIN { printf "%d", w / 2 + w * 0.28 * cos(i * 3.14159 / 4) }')
    y=$(awk -v i="$i" -v h="$height" 'BEGIN { printf "%d", h / 2 + h * 0.28 * sin(i * 3.14159 / 4) }')
    size="${width}x${height}"
    [ "$n" -eq 3 ] && size="$((width * 3 / 4))x$((height * 3 / 4))" # smaller: padded
    [ "$n" -eq 6 ] && size="$((width * 5 / 4))x${height}"           # wider: cropped
    convert -size "$size" xc:white -fill "${colours[$i]}" \
        -draw "circle $x,$y $((x + height / 5)),$y" -quality 92 \
        "$program/Samples/Disc $n.jpg"
done
# A bitmap cut off halfway, and a note that is no picture at all.
convert -size 400x300 xc:gray -type TrueColor "BMP3:$work/whole.bmp"
head -c 150000 "$work/whole.bmp" >"$program/Samples/Disc 9 (cut off).bmp"
printf 'Discs drawn for the inspector screenshot.\n' >"$program/Samples/Disc 10 notes.txt"

# Settings of a user who left the inspector open; the output goes to the desktop.
cat >"$home/.config/Tarnwick/Quorvane.ini" <<INI
[Quorvane]
Text1=$home/Desktop/

[Inspector]
Open=true
INI

export HOME="$home"
unset XDG_CONFIG_HOME
xvfb-run -a -s "-screen 0 1640x760x24" bash -c '
    set -euo pipefail
    program=$1 shot=$2 output=$3
    openbox >/dev/null 2>&1 &
    sleep 1
    "$program/quorvane" >/dev/null 2>&1 &
    app=$!
    # Qt keeps hidden helper windows of the same name; only shown ones count.
    main=$(xdotool search --sync --onlyvisible --name "^Quorvane$" | head -1)
    inspector=$(xdotool search --sync --onlyvisible --name "^Quorvane Inspector$" | head -1)
    sleep 1
    xdotool windowmove "$main" 10 40
    xdotool windowsize "$inspector" 1050 620
    xdotool windowmove "$inspector" 570 40
    sleep 0.5
    # "Load Sample/Example Files", then "No" to opening the sample folder.
    xdotool mousemove --window "$main" 400 265 click 1
    sleep 1
    xdotool key Escape
    sleep 0.5
    # Right click on the list: "Sort by Name".
    xdotool mousemove --window "$main" 200 80 click 3
    sleep 0.5
    xdotool key Down Down Down Return
    sleep 1
    # "Start Overlaying Images". Every step replaces output.bmp by a new file; the
    # screen is taken (xwd: at once, where import takes a while to start) once the
    # third image was saved and shown.
    xdotool mousemove --window "$main" 268 359 click 1
    seen=() last=""
    for _ in $(seq 6000); do
        now=$(stat -c %i "$output" 2>/dev/null || true)
        if [ -n "$now" ] && [ "$now" != "$last" ]; then
            seen+=("$now")
            last=$now
        fi
        [ "${#seen[@]}" -ge 1 ] && break
        sleep 0.01
    done
    sleep 0.2
    xwd -root -silent >"$shot"
    # On a busy machine the run may reach the cut-off bitmap first, whose box
    # would hide the list: such a picture is not kept.
    boxes=$(xdotool search --onlyvisible --name "^Quorvane$" | wc -l)
    kill "$app"
    if [ "$boxes" -ne 1 ]; then
        echo "The run was further than the third image when the screen was taken; run again." >&2
        exit 1
    fi
 ' _ "$program" "$work/root.xwd" "$home/Desktop/output.bmp"
# The windows are all that is not the black screen around them.
convert "xwd:$work/root.xwd" -trim +repage docs/screenshot-inspector.png
echo "Wrote docs/screenshot-inspector.png"
