#!/usr/bin/env bash
# Runs the client against the development panel on 127.0.0.1: a fresh test CA and server
# certificate, the panel serving the sample scenario (sample account, sample subscription), and
# build/bin/qumo pointed at it through QUMO_CONFIG_DOMAINS and QUMO_CA_CERTS, with its own
# profile so the user's settings stay untouched. Arguments are passed to the client.
# QUMO_BUILD_DIR selects another build directory (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUMO_BUILD_DIR:-$root/build}
for program in qumo qumo-devpanel; do
    if [[ ! -x $build/bin/$program ]]; then
        echo "demo: $build/bin/$program is missing; build first (./scripts/run.sh builds everything)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qumo-demo.XXXXXX")
panel=
cleanup() {
    [[ -n $panel ]] && kill "$panel" 2>/dev/null && wait "$panel" 2>/dev/null || true
    # The CA is for this run only: its keys never outlive it.
    rm -f "$work/ca/ca.key" "$work/ca/server.key"
}
trap cleanup EXIT

sh "$root/tests/fixtures/devpanel/make-test-ca.sh" "$work/ca"
"$build/bin/qumo-devpanel" --scenario "$root/tests/fixtures/devpanel/sample.json" \
    --cert "$work/ca/server.pem" --key "$work/ca/server.key" \
    --request-log "$work/requests.jsonl" --port-file "$work/port" >"$work/panel.out" 2>&1 &
panel=$!
for _ in $(seq 100); do
    [[ -s $work/port ]] && break
    kill -0 "$panel" 2>/dev/null || { cat "$work/panel.out" >&2; exit 1; }
    sleep 0.1
done
port=$(cat "$work/port")

mkdir -p "$work/profile/config" "$work/profile/data" "$work/profile/cache"
echo "Development panel: https://127.0.0.1:$port (every request is logged to $work/requests.jsonl)"
echo "Sample account: demo@qumo.test / sample-password"
XDG_CONFIG_HOME="$work/profile/config" XDG_DATA_HOME="$work/profile/data" XDG_CACHE_HOME="$work/profile/cache" \
QUMO_CONFIG_DOMAINS="127.0.0.1:$port" QUMO_CA_CERTS="$work/ca/ca.pem" QUMO_SYSTEM_PROXY_FILE="$work/system-proxy.json" \
    "$build/bin/qumo" "$@"
