#!/usr/bin/env bash
# scripts/demo.sh with the real client while the user's own client runs, and a second demo
# started beside the first: the demo's client lives in a runtime directory of its own (0700), so it
# neither hands over to the user's client nor raises it; the second demo says that one is running
# and exits before printing anything else; the demo's logs open with the key the banner names. A
# third demo's script SIGKILLed: its client and panel end, and its CA's keys are gone.
# The user's client is a stand-in listening on the single-instance socket of the user's runtime
# directory, so a handover would show as a connection to it.
# Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR; needs a display (run under withDisplay.sh).
set -euo pipefail
source=${QUMO_SOURCE_DIR:?}
build=${QUMO_BUILD_DIR:?}
# Short paths: the client's sockets live under the demo's folder, which lives under this one.
work=$(mktemp -d /tmp/qdi.XXXXXX)
mkdir -m 700 "$work/user-run" "$work/tmp"

source "$(dirname "$0")/demo_support.sh"

demo_client=
first=
user_client=
cleanup() {
    # The demo ends on its own once its client quits, and takes its bus and panel with it.
    [[ -n $demo_client ]] && kill "$demo_client" 2>/dev/null && wait_until 15 bash -c "! kill -0 $first 2>/dev/null" || true
    [[ -n $first ]] && { kill "$first" 2>/dev/null; wait "$first" 2>/dev/null; } || true
    [[ -n $user_client ]] && { kill "$user_client" 2>/dev/null; wait "$user_client" 2>/dev/null; } || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for out in "$work"/*.out; do [[ -e $out ]] && { echo "--- $out" >&2; cat "$out" >&2; }; done
    exit 1
}
# The user's own client: whatever connects to its single-instance socket is written down.
/usr/bin/python3 - "$work/user-run/com.qumo.app-single-instance" "$work/user-client.log" <<'LISTENER' &
import os, socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(4)
while True:
    connection, _ = server.accept()
    data = connection.recv(256)
    with open(sys.argv[2], "ab") as log:
        log.write(b"connection: " + data + b"\n")
    connection.close()
LISTENER
user_client=$!
wait_until 10 test -S "$work/user-run/com.qumo.app-single-instance" || fail "the user's client stand-in did not listen"

demo=(env XDG_RUNTIME_DIR="$work/user-run" TMPDIR="$work/tmp" QUMO_BUILD_DIR="$build" "$source/scripts/demo.sh")
handed_over() { [[ -s $work/user-client.log ]] && echo "; it came to the user's client: $(cat "$work/user-client.log")"; }
client_listening() {
    [[ -S $runtime/com.qumo.app-single-instance ]] && return 0
    kill -0 "$first" 2>/dev/null || fail "the $1 demo ended before its client listened in $runtime$(handed_over)"
    return 1
}
# start_demo NAME: a demo in the background, up to its client listening; sets first (the script),
# key, demo_folder, runtime and demo_client.
start_demo() {
    "${demo[@]}" >"$work/$1.out" 2>&1 &
    first=$!
    wait_until 60 grep -q '^Logs: ' "$work/$1.out" || fail "the $1 demo printed no banner"
    key=$(sed -n "s/^Logs: sealed to this run's key \(.*\); read them with$/\1/p" "$work/$1.out")
    [[ -n $key ]] || fail "the banner names no log key"
    demo_folder=$(dirname "$key")
    runtime=$demo_folder/run
    wait_until 90 client_listening "$1" || fail "the demo's client never listened in the demo's runtime directory $runtime$(handed_over)"
    [[ $(stat -c '%a %U' "$runtime") == "700 $(id -un)" ]] || fail "the demo's runtime directory is $(stat -c '%a %U' "$runtime")"
    demo_client=$(demo_processes "XDG_RUNTIME_DIR=$runtime" "$build/bin/qumo" | cut -d" " -f1)
    [[ -n $demo_client ]] || fail "no client runs with the demo's runtime directory"
}
start_demo first

# A second demo while the first runs: a clear message, a non-zero status, no banner, no client.
status=0
timeout 60 "${demo[@]}" >"$work/second.out" 2>&1 || status=$?
[[ $status -ne 0 && $status -ne 124 ]] || fail "the second demo ended with status $status"
grep -q 'a demo is already running' "$work/second.out" || fail "the second demo did not say that one is running"
! grep -q '^Development panel:' "$work/second.out" || fail "the second demo printed a banner"

# The first demo's client stays (a client that handed over would have quit by now), and neither
# demo's client came to the user's client.
sleep 6
kill -0 "$demo_client" 2>/dev/null || fail "the first demo's client quit"
kill -0 "$first" 2>/dev/null || fail "the first demo ended"
[[ ! -s $work/user-client.log ]] || fail "a demo's client handed over to the user's client$(handed_over)"

# Quit the client; its logs open with the demo's own key.
kill -TERM "$demo_client"
wait_until 30 bash -c "! kill -0 $first 2>/dev/null" || fail "the first demo did not end after its client quit"
wait "$first" || true
first=
demo_client=
[[ $(stat -c %a "$key") == 600 ]] || fail "the log key $key has mode $(stat -c %a "$key")"
records=$("$build/bin/qumo-logdecrypt" --key-file "$key" "$demo_folder/profile/data/qumo/qumo") \
    || fail "the demo's logs did not open with its key: $records"
[[ -n $records ]] || fail "the demo's logs hold no records"

# A demo whose script is SIGKILLed: its client and panel end, the keys of its CA with them.
start_demo killed
panel=$(demo_processes "$demo_folder/" "$build/bin/qumo-devpanel")
[[ -n $panel ]] || fail "no panel runs for the demo in $demo_folder"
kill -KILL "$first"
wait "$first" 2>/dev/null || true
first=
client_and_panel_ended() { [[ -z $(demo_processes "$runtime" "$build/bin/qumo") && -z $(demo_processes "$demo_folder/" "$build/bin/qumo-devpanel") ]]; }
wait_until 30 client_and_panel_ended || fail "the SIGKILLed demo's client or panel still runs: $(demo_processes "$demo_folder/")"
demo_client=
[[ -z $(grep -rl 'PRIVATE KEY' "$demo_folder/ca") ]] || fail "the SIGKILLed demo left its CA's private keys"
echo "three demos: the second refused, the first in its own runtime directory, its logs read with its key; the third ended whole by SIGKILL"
