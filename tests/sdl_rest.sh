#!/bin/bash
# The real window at rest, the wheel and the title, under an X server of its own:
#   sdl_rest.sh XVFB_RUN QUENMARA_BINARY SAMPLES_DIR
# Starts quenmara on the teapot on a 640 x 480 screen whose pixels Xvfb keeps in
# a file (-fbdir), then:
#   - the title names the object: "Quenmara - teapot.3ds";
#   - stopped (F11), the process takes almost no processor time over two
#     seconds (from /proc/PID/stat; a generous bound, not a measurement);
#   - a wheel notch forward over the view changes the picture (zoom in), one
#     over the panel does not, one back over the view changes it again and
#     does not undo the first (zoom 1.2 x 0.8);
#   - Escape ends quenmara with status 0.
# The pointer is parked at the same spot before each look at the screen, so
# that the cursor Xvfb draws is the same in every picture.
set -u

xvfb_run=${1:?usage: sdl_rest.sh XVFB_RUN QUENMARA_BINARY SAMPLES_DIR}
binary=${2:?}
samples=${3:?}
timeout_s=${SMOKE_TIMEOUT:-30}

if [ -z "${SDL_REST_FRAMEBUFFER:-}" ]; then
    fb=$(mktemp -d)
    SDL_REST_FRAMEBUFFER=$fb "$xvfb_run" -a -s "-screen 0 640x480x24 -fbdir $fb" "$0" "$@"
    status=$?
    rm -rf "$fb"
    exit $status
fi
fb=$SDL_REST_FRAMEBUFFER
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

name=sdl_rest
. "$(dirname "$0")/sdl_common.sh"
start_quenmara "$samples/teapot.3ds"
find_window
wait_for_title "Quenmara - teapot.3ds"

xdotool key --window "$window" F11  # "run / stop" to stop
sleep 0.5

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep 2
used=$(($(ticks) - before))
hz=$(getconf CLK_TCK)
# A twentieth of a core: resting takes next to nothing, and even frames kept
# to 60 a second take several times this.
[ $((used * 20)) -lt "$((2 * hz))" ] || fail "stopped, quenmara used $used of $((2 * hz)) ticks in 2 s"

shots=0
# Parks the pointer below the panel, lets the program take what came, and
# copies the screen to look N.
look() {
    xdotool mousemove --window "$window" 600 470
    sleep 0.4
    shots=$((shots + 1))
    cp "$fb/Xvfb_screen0" "$work/look$shots" || fail "no screen file in $fb"
}
wheel() {
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.1
    xdotool click --window "$window" "$3"
}
same() { cmp -s "$work/look$1" "$work/look$2" || fail "looks $1 and $2 differ: $3"; }
differ() { cmp -s "$work/look$1" "$work/look$2" && fail "looks $1 and $2 are the same: $3"; }

look
wheel 120 200 4  # forward over the view
look
differ 1 2 "the wheel forward over the view should zoom in"
wheel 400 100 4  # over the panel
look
same 2 3 "the wheel over the panel should change nothing"
wheel 120 200 5  # back over the view
look
differ 3 4 "the wheel back over the view should zoom out"
differ 1 4 "one notch forward and one back leave the zoom at 0.96"

grep -q "message:" "$work/err.log" && fail "unexpected message box"
end_with_escape "title named the teapot; stopped, $used ticks in 2 s; the wheel zoomed over the view only"
