#!/usr/bin/env bash
# scripts/demo.sh with a stand-in for the client: each run hands the client a fresh profile in
# system-proxy mode (TUN off), the file system-proxy store, the panel's address and a support
# chat that the panel serves (the stand-in opens the chat link as a browser would).
# Environment: QUMO_BUILD_DIR (the real build, for the development panel), QUMO_SOURCE_DIR.
set -euo pipefail
source=${QUMO_SOURCE_DIR:?}
build=${QUMO_BUILD_DIR:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/qumo-demo-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/build/bin"
ln -s "$build/bin/qumo-devpanel" "$work/build/bin/qumo-devpanel"
cat >"$work/build/bin/qumo" <<'CLIENT'
#!/bin/sh
# What the client would find: its profile's settings and the seams.
{
    echo "config=$XDG_CONFIG_HOME"
    echo "runtime=$XDG_RUNTIME_DIR"
    echo "runtime_mode=$(stat -c '%a %U' "$XDG_RUNTIME_DIR")"
    echo "log_key=${QUMO_LOG_PUBLIC_KEY:-}"
    echo "proxy_file=${QUMO_SYSTEM_PROXY_FILE:-}"
    echo "domains=${QUMO_CONFIG_DOMAINS:-}"
    cat "$XDG_CONFIG_HOME/qumo/qumo.ini"
} >"$QUMO_DEMO_PROBE"
host=$(sed -n 's/^chatHost=//p' "$XDG_CONFIG_HOME/qumo/qumo.ini")
id=$(sed -n 's/^chatWebsiteId=//p' "$XDG_CONFIG_HOME/qumo/qumo.ini")
python3 - "https://$host/chat/embed/?website_id=$id&user_email=demo@qumo.test" "$QUMO_CA_CERTS" \
    >>"$QUMO_DEMO_PROBE" <<'BROWSER'
import ssl, sys, urllib.request
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                     urllib.request.HTTPSHandler(context=ssl.create_default_context(cafile=sys.argv[2])))
print(opener.open(sys.argv[1], timeout=10).read().decode())
BROWSER
CLIENT
chmod +x "$work/build/bin/qumo"

fail() { echo "FAIL: $*" >&2; exit 1; }
# The caller's session runtime directory, which the demo's client must not share.
mkdir -m 700 "$work/session-run" "$work/tmp"
for run in 1 2; do
    XDG_RUNTIME_DIR="$work/session-run" TMPDIR="$work/tmp" QUMO_BUILD_DIR="$work/build" QUMO_DEMO_PROBE="$work/probe$run" \
        "$source/scripts/demo.sh" >"$work/demo$run.out" 2>&1 \
        || { cat "$work/demo$run.out" >&2; fail "demo run $run failed"; }
    probe="$work/probe$run"
    [[ -s $probe ]] || fail "the client was not started in run $run"
    grep -qx 'tunEnabled=false' "$probe" || fail "run $run is not in system-proxy mode: $(cat "$probe")"
    grep -q '^proxy_file=/' "$probe" || fail "run $run has no file system-proxy store"
    grep -q '^domains=127.0.0.1:[0-9]' "$probe" || fail "run $run is not pointed at the panel"
    panel=$(sed -n 's/^domains=//p' "$probe")
    grep -qx "chatHost=$panel" "$probe" || fail "run $run has no support chat on the panel: $(cat "$probe")"
    grep -Eqx 'chatWebsiteId=[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}' "$probe" \
        || fail "run $run has no well-formed support chat website id"
    id=$(sed -n 's/^chatWebsiteId=//p' "$probe")
    grep -qx "website_id: $id" "$probe" && grep -qx 'user_email: demo@qumo.test' "$probe" \
        || fail "the panel's support chat page of run $run does not show the link: $(cat "$probe")"
    runtime=$(sed -n 's/^runtime=//p' "$probe")
    [[ $runtime == /* && $runtime != "$work/session-run" ]] || fail "run $run has the runtime directory '$runtime'"
    grep -qx "runtime_mode=700 $(id -un)" "$probe" || fail "run $run's runtime directory is not private: $(cat "$probe")"
    [[ $(sed -n 's/^log_key=//p' "$probe" | base64 -d 2>/dev/null | wc -c) == 32 ]] \
        || fail "run $run has no log key of its own: $(cat "$probe")"
    key_file=$(sed -n "s/^Logs: sealed to this run's key \(.*\); read them with$/\1/p" "$work/demo$run.out")
    [[ -f $key_file && $(stat -c %a "$key_file") == 600 ]] || fail "run $run's banner names no private key file: '$key_file'"
done
for field in config runtime log_key; do
    [[ $(grep "^$field=" "$work/probe1") != $(grep "^$field=" "$work/probe2") ]] || fail "the two runs shared their $field"
done
echo "two demo runs: fresh profiles, runtime directories and log keys, system-proxy mode, file store, panel, support chat"
