# Sourced by the window tests (sdl_*.sh), after they set `name` (for their
# messages), `work` (a folder of their own) and `timeout_s`:
#   start_quenmara ARGS...   starts the binary in $binary with ARGS, its output
#                            in $work/out.log and $work/err.log; sets pid
#   fail TEXT...             ends the program and the test with TEXT and the logs
#   find_window              waits for the window, whose title starts with
#                            "Quenmara"; sets window
#   wait_for_title TITLE     waits until the window's title is TITLE
#   press KEY...             sends each key to the window, $press_pause seconds
#                            (default 0.1) apart; fails if quenmara has ended
#   end_with_escape TEXT     Escape, then exit status 0 within timeout_s: prints
#                            TEXT and ends the test

start_quenmara() {
    "$binary" "$@" >"$work/out.log" 2>"$work/err.log" &
    pid=$!
}

fail() {
    echo "$name: $*" >&2
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    sed 's/^/quenmara stdout: /' "$work/out.log" >&2
    sed 's/^/quenmara stderr: /' "$work/err.log" >&2
    exit 1
}

find_window() {
    window=$(timeout "$timeout_s" xdotool search --sync --name "^Quenmara" | head -n 1)
    [ -n "$window" ] || fail "no Quenmara window within ${timeout_s}s"
}

wait_for_title() {
    local want=$1 got=
    for _ in $(seq $((timeout_s * 10))); do
        got=$(xdotool getwindowname "$window" 2>/dev/null)
        [ "$got" = "$want" ] && return
        sleep 0.1
    done
    fail "the window's title is \"$got\", expected \"$want\""
}

press() {
    for k in "$@"; do
        kill -0 "$pid" 2>/dev/null || fail "quenmara ended before the key $k"
        xdotool key --window "$window" "$k"
        sleep "${press_pause:-0.1}"
    done
}

end_with_escape() {
    kill -0 "$pid" 2>/dev/null || fail "quenmara ended before Escape"
    xdotool key --window "$window" Escape
    for _ in $(seq $((timeout_s * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            local status=$?
            [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
            echo "$name: $1"
            exit 0
        fi
        sleep 0.1
    done
    fail "quenmara still running ${timeout_s}s after Escape"
}
