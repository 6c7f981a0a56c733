#!/bin/bash
# Smoke test of the real window, run under an X server (xvfb-run):
#   sdl_smoke.sh QUENMARA_BINARY SAMPLES_DIR
# Starts quenmara on a sample object, waits for its window, sends Escape and
# expects the program to end by itself with exit status 0.
set -u

binary=${1:?usage: sdl_smoke.sh QUENMARA_BINARY SAMPLES_DIR}
samples=${2:?usage: sdl_smoke.sh QUENMARA_BINARY SAMPLES_DIR}
timeout_s=${SMOKE_TIMEOUT:-30}

sample="$samples/tetrahedron.asc"
if [ ! -f "$sample" ]; then
    sample=$(find "$samples" -maxdepth 1 -type f \( -name '*.asc' -o -name '*.3ds' \) | sort | head -n 1)
fi
if [ -z "$sample" ] || [ ! -f "$sample" ]; then
    echo "sdl_smoke: no sample object in $samples" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=sdl_smoke
. "$(dirname "$0")/sdl_common.sh"

start_quenmara "$sample"
find_window
# Let a few frames run, then press Escape in the window.
sleep 1
end_with_escape "window opened, Escape ended quenmara with status 0"
