#!/bin/bash
# The keys P and O in the real window, run under an X server (xvfb-run):
#   sdl_keys.sh QUENMARA_BINARY SAMPLES_DIR
# Starts quenmara on the tetrahedron in an empty folder holding a copy of the
# heart, stops the rotation and then compares screenshots taken with P:
#   - two shots of the stopped frame are the same file;
#   - "bezier sr." pressed four times (teapot, cup, spoon, main) reloads the
#     "file" object: the shot is the same as before;
#   - O, then "h" and Return in the chooser opens heart.3ds: the shot changes;
#   - "bezier sr." four times again now reloads the heart: same shot as after O;
#   - O and Escape cancel the chooser: nothing changes.
# The window's title names the object: tetrahedron.asc, then heart.3ds.
# S, the name's extension typed over and Return save heart.obj; Ctrl+S,
# Return and Y replace it; the title then names heart.obj. D marks it changed,
# Ctrl+Z takes the change back and Ctrl+Y redoes it, each with its status
# line, and Ctrl+Shift+Z then has nothing left to redo.
# The screen is small enough that the frame rate does not fit into the title
# strip, so a shot holds no clock readings. Escape ends quenmara with status 0.
set -u

binary=${1:?usage: sdl_keys.sh QUENMARA_BINARY SAMPLES_DIR}
samples=${2:?usage: sdl_keys.sh QUENMARA_BINARY SAMPLES_DIR}
timeout_s=${SMOKE_TIMEOUT:-30}

for f in tetrahedron.asc heart.3ds; do
    [ -f "$samples/$f" ] || { echo "sdl_keys: no $samples/$f" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$samples/heart.3ds" "$work/"
cd "$work" || exit 1

name=sdl_keys
press_pause=0.2
. "$(dirname "$0")/sdl_common.sh"
start_quenmara "$samples/tetrahedron.asc"
find_window


shots=0
last=
here=$(pwd -P)
# P, then wait for its status line on stdout and the file; the name goes into
# last. The status line of the shot before stays on screen for three seconds,
# so each shot but the first waits that out.
shot() {
    [ "$shots" -gt 0 ] && sleep 3.2
    press p
    shots=$((shots + 1))
    local name
    name=$(printf 'quenmara-%04d.png' "$shots")
    for _ in $(seq $((timeout_s * 10))); do
        if [ "$(sed -n "${shots}p" "$work/out.log")" = "status: Saved $name in $here" ] && [ -s "$work/$name" ]; then
            last=$name
            return
        fi
        sleep 0.1
    done
    fail "P did not report $name within ${timeout_s}s"
}

title() { wait_for_title "$1"; }

same() { cmp -s "$work/$1" "$work/$2" || fail "$1 and $2 differ: $3"; }
differ() { cmp -s "$work/$1" "$work/$2" && fail "$1 and $2 are the same: $3"; }

sleep 1
title "Quenmara - tetrahedron.asc"
press F11  # "run / stop" to stop
sleep 0.5
shot
first=$last
shot
again=$last
same "$first" "$again" "a stopped frame should give the same shot"

press b b b b
shot
reloaded=$last
same "$first" "$reloaded" "\"bezier sr.\" on main should reload the start-up file"

press o
sleep 0.5
press h Return
sleep 0.5
shot
heart=$last
differ "$first" "$heart" "O should have opened heart.3ds"
title "Quenmara - heart.3ds"

press b b b b
shot
heartAgain=$last
same "$heart" "$heartAgain" "the \"file\" object should now be heart.3ds"

press o
sleep 0.5
press Escape
sleep 0.5
shot
cancelled=$last
same "$heart" "$cancelled" "a cancelled chooser should change nothing"

# Save As: S proposes heart.3ds in its folder; the name typed over is saved
# as OBJ. Ctrl+S proposes that name again, Enter asks to replace it, Y does.
saves=0
saved() {
    saves=$((saves + 1))
    local line=$((shots + saves))
    for _ in $(seq $((timeout_s * 10))); do
        if [ "$(sed -n "${line}p" "$work/out.log")" = "status: Saved $1 in $here" ] && [ -s "$work/$1" ]; then
            return
        fi
        sleep 0.1
    done
    fail "Save As did not report $1 within ${timeout_s}s"
}
press s
sleep 0.5
press BackSpace BackSpace BackSpace
xdotool type --window "$window" --delay 100 obj
sleep 0.3
press Return
saved heart.obj
title "Quenmara - heart.obj"
head -c 2 "$work/heart.obj" | grep -q "#" || fail "heart.obj is no OBJ text"
before=$(stat -c %Y.%s "$work/heart.obj")
sleep 1.1
press ctrl+s
sleep 0.5
press Return
sleep 0.5
press y
saved heart.obj
[ "$(stat -c %Y.%s "$work/heart.obj")" != "$before" ] || fail "heart.obj was not replaced"

press d
title "Quenmara - *heart.obj"
press ctrl+z
title "Quenmara - heart.obj"
press ctrl+y
title "Quenmara - *heart.obj"
press ctrl+shift+z
sleep 0.5
undos=3
for want in "status: Undo: do displ. (108 faces)" "status: Redo: do displ. (108 faces)" "status: Nothing to redo"; do
    grep -qxF "$want" "$work/out.log" || fail "no \"$want\" on stdout"
done

grep -q "message:" "$work/err.log" && fail "unexpected message box"
[ "$(wc -l <"$work/out.log")" -eq $((shots + saves + undos)) ] ||
    fail "stdout holds more than the status lines of the shots, saves and undos"

end_with_escape "P wrote $shots numbered shots; O opened, reloaded and cancelled; Save As saved and replaced; undo and redo"
