#!/usr/bin/env bash
# Runs the client against the development panel on 127.0.0.1: a fresh test CA and server
# certificate, the panel serving the sample scenario (sample account, sample subscription), and
# build/bin/qumo pointed at it through QUMO_CONFIG_DOMAINS and QUMO_CA_CERTS, with its own
# profile so the user's settings stay untouched, its own runtime directory so it never meets
# another running client, and its logs sealed to a key pair of the run (QUMO_LOG_PUBLIC_KEY).
# Arguments are passed to the client.
# QUMO_BUILD_DIR selects another build directory (default: build).
# One demo runs at a time: a second one says so and exits with status 3. The demo's client, panel
# and keyring end with this script however it ends (SIGKILL included: scripts/demo-guard.sh ends
# them), and the lock stays held until they have.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUMO_BUILD_DIR:-$root/build}
for program in qumo qumo-devpanel; do
    if [[ ! -x $build/bin/$program ]]; then
        echo "demo: $build/bin/$program is missing; build first (./scripts/run.sh builds everything)" >&2
        exit 1
    fi
done

# shellcheck source=scripts/demo-guard.sh
source "$root/scripts/demo-guard.sh"

if [[ -z ${QUMO_DEMO_FOLDER:-} ]]; then
    # The lock lives in a folder only this user can write: the session's runtime directory, else
    # one of the user's own under the temporary path.
    lock_folder=${XDG_RUNTIME_DIR:-}
    if [[ -z $lock_folder || ! -d $lock_folder || -L $lock_folder || ! -O $lock_folder
          || $(stat -c %a "$lock_folder") != 700 ]]; then
        lock_folder=${TMPDIR:-/tmp}/qumo-demo-$(id -u)
        mkdir -p -m 700 "$lock_folder" 2>/dev/null || true
        if [[ ! -d $lock_folder || -L $lock_folder || ! -O $lock_folder || $(stat -c %a "$lock_folder") != 700 ]]; then
            echo "demo: $lock_folder is not a private folder of this user; remove it and start again" >&2
            exit 1
        fi
    fi
    lock=$lock_folder/qumo-demo.lock
    exec 9>>"$lock"
    if ! flock -n 9; then
        echo "demo: a demo is already running (it holds $lock); quit it first" >&2
        exit 3
    fi

    # The guard (scripts/demo-guard.sh) holds the lock too and ends the demo's processes when this
    # script ends, however it ends; the pipe it reads stays open for as long as this script runs.
    work=$(mktemp -d "${TMPDIR:-/tmp}/qumo-demo.XXXXXX")
    mkfifo -m 600 "$work/guard"
    "$root/scripts/demo-guard.sh" "$work" <"$work/guard" >"$work/guard.out" 2>&1 &
    guard=$!
    exec {guard_pipe}>"$work/guard"
    rm -f "$work/guard"
    trap 'exec {guard_pipe}>&-; wait "$guard" || true' EXIT

    # The demo runs on a D-Bus session of its own with a keyring of its own, so signing in never
    # prompts for a keyring password and never stores the sample account in the user's keyring.
    status=0
    if command -v dbus-run-session >/dev/null; then
        QUMO_DEMO_FOLDER=$work QUMO_DEMO_PRIVATE_BUS=1 dbus-run-session -- "$0" "$@" 9>&- {guard_pipe}>&- || status=$?
    else
        QUMO_DEMO_FOLDER=$work QUMO_DEMO_PRIVATE_BUS='' "$0" "$@" 9>&- {guard_pipe}>&- || status=$?
    fi
    exit "$status"
fi

# The demo itself, in the folder that the part above made and the guard watches.
work=$QUMO_DEMO_FOLDER
unset QUMO_DEMO_FOLDER
demo_remember "$work" $$
# dbus-run-session ends the private bus when this script ends, but not when it is killed itself;
# then the guard ends the bus.
if [[ -n ${QUMO_DEMO_PRIVATE_BUS:-} ]]; then
    for bus in $(cat "/proc/$PPID/task/$PPID/children" 2>/dev/null); do
        [[ $bus == "$$" ]] || demo_remember "$work" "$bus"
    done
fi
# The CA's private keys are for this run only: the CA's is not needed once it has signed the
# panel's certificate, the panel's once the panel has read it (it has when it names its port).
sh "$root/tests/fixtures/devpanel/make-test-ca.sh" "$work/ca"
rm -f "$work/ca/ca.key"
(
    demo_remember "$work" "$BASHPID"
    exec "$build/bin/qumo-devpanel" --scenario "$root/tests/fixtures/devpanel/sample.json" \
        --cert "$work/ca/server.pem" --key "$work/ca/server.key" \
        --request-log "$work/requests.jsonl" --port-file "$work/port"
) >"$work/panel.out" 2>&1 &
panel=$!
for _ in $(seq 100); do
    [[ -s $work/port ]] && break
    kill -0 "$panel" 2>/dev/null || { cat "$work/panel.out" >&2; exit 1; }
    sleep 0.1
done
rm -f "$work/ca/server.key"
[[ -s $work/port ]] || { echo "demo: the development panel did not start" >&2; cat "$work/panel.out" >&2; exit 1; }
port=$(cat "$work/port")
demo_chat_website_id=0d3e0000-0000-4000-8000-000000000000

mkdir -p "$work/profile/config/qumo" "$work/profile/data" "$work/profile/cache"
# A runtime directory of the demo's own: the client's single-instance socket and locks and the
# keyring's control socket live there, so the demo's client never hands over to (or raises)
# another client of this user, nor the reverse, and the demo's keyring never takes the place of
# the user's.
mkdir -m 700 "$work/run"
profile=(XDG_CONFIG_HOME="$work/profile/config" XDG_DATA_HOME="$work/profile/data"
         XDG_CACHE_HOME="$work/profile/cache" XDG_RUNTIME_DIR="$work/run")
# The client seals its logs to a key pair of this run; the secret half stays in the demo's folder
# (readable by this user only), so the logs can be read with qumo-logdecrypt.
log_key_pem=$(openssl genpkey -algorithm X25519)
log_public_key=$(printf '%s\n' "$log_key_pem" | openssl pkey -pubout -outform DER | tail -c 32 | base64 -w0)
(umask 077 && { printf '%s\n' "$log_key_pem" | openssl pkey -outform DER | tail -c 32 | base64 -w0; echo; } \
    >"$work/log-key")
unset log_key_pem
# System-proxy mode, whoever runs the demo: the development engine creates no TUN device, so TUN
# mode (the client's default) would only seem to connect. Connected, the file store names the
# engine's mixed port, and requests through that port show the connection working.
printf '[Preferences]\ntunEnabled=false\n' >"$work/profile/config/qumo/qumo.ini"
# The support chat of the demo is a page of the panel, which shows the link the client opened.
printf '[Support]\nchatHost=127.0.0.1:%s\nchatWebsiteId=%s\n' "$port" "$demo_chat_website_id" \
    >>"$work/profile/config/qumo/qumo.ini"
if [[ -n ${QUMO_DEMO_PRIVATE_BUS:-} ]] && command -v gnome-keyring-daemon >/dev/null; then
    # A keyring with a passphrase is stored encrypted; this one lives and dies with the demo.
    printf '%s' "qumo-demo-$$" | (
        demo_remember "$work" "$BASHPID"
        exec env "${profile[@]}" gnome-keyring-daemon --foreground --unlock --components=secrets
    ) >/dev/null 2>&1 &
fi
echo "Development panel: https://127.0.0.1:$port (every request is logged to $work/requests.jsonl)"
echo "Sample account: demo@qumo.test / sample-password"
echo "Support chat: the panel's page https://127.0.0.1:$port/chat/embed/ shows what the client's link carries"
echo "  (its certificate is from this run's own CA, $work/ca/ca.pem, which the browser does not know)"
echo "System proxy (system-proxy mode): $work/system-proxy.json names the port to send requests through"
echo "Logs: sealed to this run's key $work/log-key; read them with"
echo "  $build/bin/qumo-logdecrypt --key-file $work/log-key $work/profile/data/qumo/qumo"
(
    demo_remember "$work" "$BASHPID"
    exec env "${profile[@]}" QUMO_LOG_PUBLIC_KEY="$log_public_key" QUMO_CONFIG_DOMAINS="127.0.0.1:$port" \
        QUMO_CA_CERTS="$work/ca/ca.pem" QUMO_SYSTEM_PROXY_FILE="$work/system-proxy.json" "$build/bin/qumo" "$@"
)
