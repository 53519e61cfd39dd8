#!/usr/bin/env bash
# Runs a command on its own X display (Xvfb picks a free one), optionally with a system
# tray host, so tests that need a display or a tray can run in parallel. The screen is
# QUMO_TEST_SCREEN (WxHxDepth), 1280x1024x24 by default.
#   withDisplay.sh [--tray] command [args...]
set -u
tray=0
if [ "${1:-}" = "--tray" ]; then tray=1; shift; fi

work=$(mktemp -d)
cleanup() {
    [ -n "${tray_pid:-}" ] && kill "$tray_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# -noreset: by default the server resets whenever its last client leaves, and a reset drops a
# client that is still in its connection handshake (Qt then finds no display and aborts).
# Short-lived clients come and go all through a run (the accessibility bus launcher, xdotool),
# so the next program's connection could land in such a reset at any time.
Xvfb -displayfd 5 -screen 0 "${QUMO_TEST_SCREEN:-1280x1024x24}" -nolisten tcp -noreset \
    5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "withDisplay: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

if [ "$tray" = 1 ]; then
    trayer --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
    tray_pid=$!
fi

"$@"
