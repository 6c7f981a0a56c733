#!/bin/bash
# The real window's layout as the X server shows it, on an Xvfb of its own:
#   sdl_layout.sh QUENMARA_BINARY WINDOW_CHECK SAMPLES_DIR
# At the desktop's own scale (1 on a 1600 x 1400 screen): the window fills the
# screen; shading model 0 on, it is resized by the window system to three
# sizes, and each time quenmara_window_check reads the screen: panel at the
# right edge, render area of the size the window's gives, background wherever
# nothing is drawn. A click on "save obj." saves, one just below it does not.
# Twenty resizes in a row then keep resident memory within 2 MiB of where it
# was. With --scale 2: the layout at twice the size, "save obj." clicked at its
# doubled place, and a double click on a file in the chooser opens it.
# Escape ends each run with status 0.
set -u

binary=${1:?usage: sdl_layout.sh QUENMARA_BINARY WINDOW_CHECK SAMPLES_DIR}
check=${2:?usage: sdl_layout.sh QUENMARA_BINARY WINDOW_CHECK SAMPLES_DIR}
samples=${3:?usage: sdl_layout.sh QUENMARA_BINARY WINDOW_CHECK SAMPLES_DIR}
timeout_s=${SMOKE_TIMEOUT:-30}

work=$(mktemp -d)
mkdir -p "$work/screen" "$work/run"
pid=
xvfb=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

name=sdl_layout
. "$(dirname "$0")/sdl_common.sh"

# The screen's pixels stand in screen/Xvfb_screen0 as the server draws them.
Xvfb -displayfd 3 -screen 0 1600x1400x24 -fbdir "$work/screen" -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq $((timeout_s * 10))); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "sdl_layout: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

cp "$samples/heart.3ds" "$work/run/"
cd "$work/run" || exit 1
here=$(pwd -P)

start() {
    start_quenmara "$@" "$samples/tetrahedron.asc"
    find_window
    sleep 0.5
}

# The window's place and size as the X server has them: X, Y, WIDTH, HEIGHT.
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# The layout of the window as it is now, at scale $1, once quenmara has drawn it.
layout() {
    local out=
    for _ in $(seq $((timeout_s * 5))); do
        geometry
        out=$("$check" "$work/screen/Xvfb_screen0" "$X" "$Y" "$WIDTH" "$HEIGHT" "$1") && {
            echo "sdl_layout: $out"
            return
        }
        sleep 0.2
    done
    fail "$out"
}

resize() {
    xdotool windowsize "$window" "$1" "$2"
    for _ in $(seq $((timeout_s * 10))); do
        geometry
        [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ] && return
        sleep 0.1
    done
    fail "the window did not take the size $1 x $2"
}

# A click at a point of the panel, at scale $1: interface pixel ($2, $3).
panelClick() {
    geometry
    local s=$1 left=$(((WIDTH & ~1) - 400 * $1))
    xdotool mousemove --window "$window" $((left + $2 * s)) $(($3 * s)) click 1
    sleep 0.3
}

# Waits for line $1 of stdout to be the status line of the two saved files.
saved() {
    for _ in $(seq $((timeout_s * 10))); do
        [ "$(sed -n "${1}p" "$work/out.log")" = "status: Saved object.asc and object.3ds in $here" ] && return
        sleep 0.1
    done
    fail "\"save obj.\" did not save (stdout line $1)"
}


finish() {
    press Escape
    for _ in $(seq $((timeout_s * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            local status=$?
            pid=
            [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
            return
        fi
        sleep 0.1
    done
    fail "quenmara still running ${timeout_s}s after Escape"
}

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }

# ---- The desktop's own scale ----
start
geometry
[ "$WIDTH" = 1600 ] && [ "$HEIGHT" = 1400 ] || fail "the window is $WIDTH x $HEIGHT, not the screen's 1600 x 1400"
press F11 space  # stopped, "Shadow + spot light": its floor fills the render area
layout 1
for size in "1201 901" "900 700" "1401 1001"; do
    resize $size
    layout 1
done

# "save obj." from (2, 182) to (85, 200); row 201 lies between it and "run / stop".
panelClick 1 43 191
saved 1
panelClick 1 43 201
sleep 0.5
[ "$(wc -l <"$work/out.log")" -eq 1 ] || fail "a click between two buttons did something"

# Every size once more first, so that what is made once (caches, the X
# server's own) is made before the count starts.
for size in "1401 1001" "1201 901" "900 700"; do
    resize $size
    sleep 0.3
done
before=$(rss)
sizes=("1401 1001" "1201 901" "900 700")
for i in $(seq 0 19); do
    resize ${sizes[$((i % 3))]}
    sleep 0.25
done
resize 900 700
sleep 0.5
after=$(rss)
echo "sdl_layout: resident memory ${before} KiB before 20 resizes, ${after} KiB after ($((after - before)) KiB)"
[ $((after - before)) -le 2048 ] || fail "20 resizes grew resident memory by $((after - before)) KiB"
layout 1
finish

# ---- Scale 2 ----
start --scale 2
press F11 space
layout 2
panelClick 2 43 191
saved 1
# The chooser at scale 2: "..", then heart.3ds, object.3ds and object.asc; a
# double click on the second row (rows 18 pixels from 50, doubled below the
# 60-row strip) opens heart.3ds.
press o
sleep 0.5
xdotool mousemove --window "$window" 56 $((60 + (50 + 18 + 9) * 2)) click --repeat 2 --delay 80 1
wait_for_title "Quenmara - heart.3ds"
grep -q "message:" "$work/err.log" && fail "unexpected message box"
finish
echo "sdl_layout: three sizes laid out, clicks at scale 1 and 2, the chooser at scale 2"
