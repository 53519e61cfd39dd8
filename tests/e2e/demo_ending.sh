#!/usr/bin/env bash
# scripts/demo.sh beside the user's own keyring, ended by SIGKILL and by its client quitting.
# The user's gnome-keyring-daemon runs with its control socket in the user's runtime directory;
# the demo's keyring must live in the demo's own, so the user's socket stays the same one (same
# inode) and keeps answering (an unlock with the user's password) during and after every demo.
# The demo script SIGKILLed (as the user started it, or on its private bus, or that bus's
# dbus-run-session): its client, panel and keyring, and whatever else names the demo's folder, end; while any of them still runs (the
# stand-in client shrugs off SIGTERM) a second demo is refused; no private key remains.
# The client is a stand-in; the panel and keyring are the real ones.
# Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR; runs on a session bus of its own (dbus-run-session).
set -euo pipefail
source=${QUMO_SOURCE_DIR:?}
build=${QUMO_BUILD_DIR:?}
# Short paths: the keyrings' sockets live under this folder.
work=$(mktemp -d /tmp/qde.XXXXXX)
mkdir -m 700 "$work/user-run" "$work/user-data" "$work/tmp"

source "$(dirname "$0")/demo_support.sh"
fail() {
    echo "FAIL: $*" >&2
    for out in "$work"/*.out; do [[ -e $out ]] && { echo "--- $out" >&2; cat "$out" >&2; }; done
    exit 1
}
nothing_names() { [[ -z $(demo_processes "$1") ]]; }
# ended PID...: none of them runs (gone, or a zombie nobody has reaped yet).
ended() {
    local pid state
    for pid; do
        state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || true
        [[ -z $state || $state == Z ]] || return 1
    done
}

user_keyring=
demo=
cleanup() {
    [[ -n $demo ]] && { kill -KILL "$demo" 2>/dev/null; wait "$demo" 2>/dev/null; } || true
    [[ -n $user_keyring ]] && { kill "$user_keyring" 2>/dev/null; wait "$user_keyring" 2>/dev/null; } || true
    touch "$work/quit"
    [[ -n ${folder:-} ]] && wait_until 30 nothing_names "$folder" || true
    rm -rf "$work"
}
trap cleanup EXIT

# The user's keyring, unlocked with the user's password.
control=$work/user-run/keyring/control
printf '%s' user-password | XDG_RUNTIME_DIR="$work/user-run" XDG_DATA_HOME="$work/user-data" \
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/user-keyring.out" 2>&1 &
user_keyring=$!
wait_until 10 test -S "$control" || fail "the user's keyring did not listen on $control"
inode=$(stat -c %i "$control")
user_keyring_holds() {
    [[ -S $control && $(stat -c %i "$control") == "$inode" ]] \
        || fail "$1: the user's control socket was replaced or removed ($(stat -c %i "$control" 2>&1))"
    /usr/bin/python3 - "$control" <<'UNLOCK' || fail "$1: the user's keyring does not answer on its control socket"
import socket, struct, sys
# The daemon's control protocol: a credentials byte, then a packet (length, operation, the
# password as a length and bytes); the answer is a packet (length, result), 0 meaning done.
password = b"user-password"
with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
    connection.settimeout(5)
    connection.connect(sys.argv[1])
    body = struct.pack(">II", 1, len(password)) + password
    connection.sendall(b"\0" + struct.pack(">I", 4 + len(body)) + body)
    answer = b""
    while len(answer) < 8:
        part = connection.recv(8 - len(answer))
        if not part:
            break
        answer += part
sys.exit(0 if len(answer) == 8 and struct.unpack(">II", answer)[1] == 0 else 1)
UNLOCK
}
user_keyring_holds "before the demo"

# The client: writes its process number, its parent's (the script on its private bus) and its
# runtime directory, then waits for $work/quit, or (stubborn) ignores SIGTERM and never quits.
mkdir -p "$work/build/bin"
ln -s "$build/bin/qumo-devpanel" "$work/build/bin/qumo-devpanel"
cat >"$work/build/bin/qumo" <<'CLIENT'
#!/bin/sh
[ "$QUMO_DEMO_STANDIN" = stubborn ] && trap '' TERM
echo "$$ $PPID $XDG_RUNTIME_DIR" >"$QUMO_DEMO_PROBE.part" && mv "$QUMO_DEMO_PROBE.part" "$QUMO_DEMO_PROBE"
while [ "$QUMO_DEMO_STANDIN" = stubborn ] || [ ! -e "$QUMO_DEMO_QUIT" ]; do sleep 0.2; done
CLIENT
chmod +x "$work/build/bin/qumo"
# demo_run NAME STAND-IN: the command of a demo run as the user would start it.
demo_run() {
    run=(env XDG_RUNTIME_DIR="$work/user-run" TMPDIR="$work/tmp" QUMO_BUILD_DIR="$work/build"
         QUMO_DEMO_PROBE="$work/$1.probe" QUMO_DEMO_QUIT="$work/quit" QUMO_DEMO_STANDIN="$2" "$source/scripts/demo.sh")
}

# start_demo NAME STAND-IN: a demo in the background, up to its client; sets demo, client,
# inner (the script on its private bus), folder (the demo's) and runtime.
start_demo() {
    demo_run "$1" "$2"
    "${run[@]}" >"$work/$1.out" 2>&1 &
    demo=$!
    wait_until 60 test -s "$work/$1.probe" || fail "$1: the demo's client did not start"
    read -r client inner runtime <"$work/$1.probe"
    folder=$(dirname "$runtime")
    [[ $folder == "$work/tmp/"* ]] || fail "$1: the demo's folder is $folder"
    user_keyring_holds "$1, while the demo runs"
    wait_until 10 test -S "$runtime/keyring/control" || fail "$1: the demo's keyring is not in its runtime directory $runtime"
}

# Killed: the script as the user started it, the script on its private bus, the private bus's
# dbus-run-session.
for target in script script-on-its-bus bus-session; do
    start_demo "$target" stubborn
    panel=$(demo_processes "$folder/ca/server.pem" | awk '/qumo-devpanel/ {print $1}')
    keyring=$(demo_processes "XDG_RUNTIME_DIR=$folder/run" | awk '/gnome-keyring-daemon/ {print $1}')
    [[ -n $panel && -n $keyring ]] || fail "$target: no panel ($panel) or keyring ($keyring) of the demo: $(demo_processes "$folder")"
    case $target in
        script) kill -KILL "$demo" ;;
        script-on-its-bus) kill -KILL "$inner" ;;
        bus-session) kill -KILL "$(awk '{print $4}' "/proc/$inner/stat")" ;;
    esac

    # The stand-in client outlives SIGTERM: while it runs, a second demo is refused.
    status=0
    demo_run "$target-second" plain
    timeout 60 "${run[@]}" >"$work/$target-second.out" 2>&1 || status=$?
    ! ended "$client" || fail "$target: the client ended before the second demo was refused (the test shows nothing)"
    [[ $status == 3 ]] && grep -q 'a demo is already running' "$work/$target-second.out" \
        || fail "$target: a second demo was not refused while the first one's client ran (status $status)"
    [[ ! -e $work/$target-second.probe ]] || fail "$target: the second demo started a client"

    wait_until 60 ended "$client" "$panel" "$keyring" || fail "$target: still running after the SIGKILL: $(demo_processes "$folder")"
    wait_until 30 nothing_names "$folder" || fail "$target: processes of the demo outlived it: $(demo_processes "$folder")"
    wait "$demo" 2>/dev/null || true
    demo=
    keys=$(grep -rl 'PRIVATE KEY' "$folder" 2>/dev/null; find "$folder" -name '*.key')
    [[ -z $keys ]] || fail "$target: private keys outlived the demo: $keys"
    user_keyring_holds "$target, after the demo"
done

# A demo that ends as it should, by its client quitting: the lock of the ones before is free.
start_demo quits plain
touch "$work/quit"
wait_until 30 ended "$demo" || fail "the demo did not end after its client quit"
wait "$demo" || fail "the demo ended with status $?"
demo=
wait_until 30 nothing_names "$folder" || fail "processes of the demo outlived it: $(demo_processes "$folder")"
user_keyring_holds "after a demo whose client quit"
echo "demos beside the user's keyring: its control socket kept; SIGKILLed demos end whole, hold their lock until then, keep no key"
