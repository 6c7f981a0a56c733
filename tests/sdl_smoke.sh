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

log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$binary" "$sample" >"$log" 2>&1 &
pid=$!

fail() {
    echo "sdl_smoke: $*" >&2
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    sed 's/^/quenmara: /' "$log" >&2
    exit 1
}

window=$(timeout "$timeout_s" xdotool search --sync --name "^Quenmara" | head -n 1)
[ -n "$window" ] || fail "no Quenmara window within ${timeout_s}s"
kill -0 "$pid" 2>/dev/null || fail "quenmara ended before Escape"

# Let a few frames run, then press Escape in the window.
sleep 1
xdotool key --window "$window" Escape

for _ in $(seq $((timeout_s * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        status=$?
        if [ "$status" -ne 0 ]; then
            sed 's/^/quenmara: /' "$log" >&2
            echo "sdl_smoke: exit status $status, expected 0" >&2
            exit 1
        fi
        echo "sdl_smoke: window opened, Escape ended quenmara with status 0"
        exit 0
    fi
    sleep 0.1
done
fail "quenmara still running ${timeout_s}s after Escape"
