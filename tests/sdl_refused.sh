#!/bin/bash
# A refused start-up object with a real display, run under an X server
# (xvfb-run):
#   sdl_refused.sh QUENMARA_BINARY
# Starts quenmara on a file that does not exist. The reason is on stderr at
# once; then quenmara shows its message box alone (where the X server can draw
# one, it waits there until this script ends it) or, where it cannot, ends
# with status 3. Either way no Quenmara window opens.
set -u

binary=${1:?usage: sdl_refused.sh QUENMARA_BINARY}
timeout_s=${SMOKE_TIMEOUT:-30}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

name=sdl_refused
. "$(dirname "$0")/sdl_common.sh"
start_quenmara "$work/missing.obj"

reason="message: $work/missing.obj: file not found"
for _ in $(seq $((timeout_s * 10))); do
    grep -qxF "$reason" "$work/err.log" && break
    sleep 0.1
done
grep -qxF "$reason" "$work/err.log" || fail "no reason on stderr within ${timeout_s}s"

# Two seconds in which the full-screen window would long have opened.
for _ in $(seq 20); do
    [ -z "$(xdotool search --name "^Quenmara" 2>/dev/null)" ] || fail "the full-screen window opened"
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null
    echo "sdl_refused: the reason on stderr, the message box alone, no full-screen window"
    exit 0
fi
wait "$pid"
status=$?
[ "$status" -eq 3 ] || fail "exit status $status, expected 3"
echo "sdl_refused: the reason on stderr, status 3, no window"
