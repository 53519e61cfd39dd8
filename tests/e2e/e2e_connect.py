#!/usr/bin/env python3
"""Whole-program connect run, driven as a person would through the accessibility bus.

build/bin/qumo runs against the development panel (sample account and subscription) with the
development engine beside it, TUN off and a file system-proxy store (atspi_session.py). The run
signs in, connects from the connect control and checks the engine's configuration, the selector
PUT, the system proxy and a request through the mixed port, and runs the README's offline check (curl
through that port to the panel's version document); disconnecting must bring back the previous
system proxy settings and stop the engine.

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_connect.py [ENDING]
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi is missing.

ENDING says how the connection ends: "disconnect" (the default: the user disconnects),
"engine-fails" or "engine-stops" (the engine fails or stops on its own a few seconds after its
start), or "SIGTERM", "SIGINT", "SIGHUP" (the client gets that signal while connected). Every ending
must leave the previous system proxy settings in place and the engine stopped.

The "quit-..." endings close the window while connected (without a tray that quits) when the
disconnect cannot be confirmed: the system-proxy store turned unreadable ("quit-store-not-json",
"quit-store-fifo", "quit-store-folder") or an engine whose stop fails or never reports stopped
("quit-stop-fails", "quit-stop-unconfirmed"). The client must still end within a bound, with the
engine asked to stop, the failure in its log, the user told, and the recovery record kept when the
system proxy could not be put back.
"""

import configparser
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import urllib.request

from atspi_session import (ACCOUNT, Failure, click, find, main, named, read_json, request_close, subscription_routes,
                           wait_for)

SELECTOR_PATH = "/proxies/proxy"
# Development engine knobs for the endings where the engine goes away on its own; long enough
# for the client to be connected first.
ENGINE_FAULTS = {
    "engine-fails": {"fail_after_ms": 6000, "fail_text": "engine crashed"},
    "engine-stops": {"stopped_after_ms": 6000},
}
SIGNALS = {"SIGTERM": signal.SIGTERM, "SIGINT": signal.SIGINT, "SIGHUP": signal.SIGHUP}
# Quitting while the disconnect cannot be confirmed: what turns the store unreadable once
# connected, or the engine's knobs from its start.
UNREADABLE_STORES = ("quit-store-not-json", "quit-store-fifo", "quit-store-folder")
FAILING_STOPS = {
    "quit-stop-fails": {"stop": "error:busy"},
    "quit-stop-unconfirmed": {"stopping_polls": 100000},
}
# The stop retries take about 10.5 s and the notice stays 4 s; the quit must be over well before.
QUIT_BOUND_S = 25
PREVIOUS_SYSTEM_PROXY = {
    "mode": "manual", "autoconfig-url": "", "ignore-hosts": ["localhost", "intranet.test"],
    "http": {"host": "proxy.intranet.test", "port": 3128}, "https": {"host": "proxy.intranet.test", "port": 3129},
    "socks": {"host": "", "port": 0},
}


# The destination behind the engine

class Destination(http.server.BaseHTTPRequestHandler):
    paths = []

    def do_GET(self):
        Destination.paths.append(self.path)
        body = b"through-the-engine"
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def fetch_through_proxy(proxy_address, url):
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({"http": "http://" + proxy_address}))
    with opener.open(url, timeout=10) as reply:
        return reply.status, reply.read()


def curl_panel_through_proxy(folder, proxy_port, panel_port):
    """The README's offline check of a connected demo, in the README's own words: the panel's
    version document over HTTPS, through the engine's mixed port."""
    if shutil.which("curl") is None:
        raise Failure("curl is missing; the README's offline check needs it")
    argv = ["curl", "--noproxy", "", "--cacert", folder + "/ca/ca.pem", "-x", "http://127.0.0.1:%d" % proxy_port,
            "https://127.0.0.1:%s/version.json" % panel_port]
    reply = subprocess.run(argv, capture_output=True, text=True, timeout=30)
    if reply.returncode != 0:
        raise Failure("the README's curl through the mixed port failed (%d): %s"
                      % (reply.returncode, reply.stderr.strip()[-500:]))
    try:
        return json.loads(reply.stdout)
    except ValueError:
        raise Failure("the README's curl did not answer with a JSON document: %r" % reply.stdout[:200])


# The run

def recovery_record(ini):
    """Whether the client's settings hold the record of the system proxy settings it replaced."""
    settings = configparser.ConfigParser(interpolation=None, strict=False)
    settings.optionxform = str
    settings.read(ini, encoding="utf-8")
    return settings.has_option("SystemProxy", "Recovery")


def selector_puts(report):
    # The engine records every PUT to its selector API.
    return [r for r in report.get("selector_requests", []) if r.get("path") == SELECTOR_PATH]


def run(start_session, ending):
    # The destination the request through the engine must reach.
    destination = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Destination)
    threading.Thread(target=destination.serve_forever, daemon=True).start()

    session = start_session(PREVIOUS_SYSTEM_PROXY)
    control, source = session.control, session.source
    system_proxy, engine_report, ini = session.system_proxy, session.engine_report, session.ini
    session.sign_in()

    # Signed in and the subscription fetched: the connect control of its card appears.
    connect = control("the connect control", ("push button",), named("Tap to connect"), 20)
    session.settled("the subscriptions page")
    sent = session.sent()
    logins = [r for r in sent if r.get("method") == "POST" and r.get("path") == "/v1/auth/login"]
    if not logins or ACCOUNT[0] not in json.dumps(logins[-1].get("body", "")):
        raise Failure("the panel received no login with the typed account")
    if not any(r.get("path") == "/v1/public/user/subscribe" for r in sent):
        raise Failure("the subscriptions were not fetched")
    if not any(r.get("path") == "/api/subscribe" for r in sent):
        raise Failure("the subscription content was not fetched")

    session.close_popup_announcement()

    click(connect)
    connected = control("the connected state", ("push button",), lambda n: n.name.startswith("Connected - "), 20)

    def stopped_and_restored(what):
        wait_for("a stopped engine " + what, lambda: (read_json(engine_report) or {}).get("state_name") == "stopped",
                 10)
        restored = read_json(system_proxy)
        if restored != PREVIOUS_SYSTEM_PROXY:
            raise Failure("the system proxy store was not restored %s: %r" % (what, restored))
        if recovery_record(ini):
            raise Failure("the system proxy recovery record outlived the end of the connection " + what)

    if ending in ENGINE_FAULTS:
        # The client notices the engine's end by itself and goes back to the disconnected state.
        control("the disconnected state after the engine's end", ("push button",), named("Tap to connect"), 20)
        stopped_and_restored("after the engine's end")
        destination.shutdown()
        print("the engine's end (%s) disconnected the client and restored the system proxy" % ending)
        return

    # The engine runs the subscription's outbounds and took the route over its Bearer-secured API.
    def running_report():
        report = read_json(engine_report)
        return report if report and report.get("state_name") == "running" and selector_puts(report) else None
    report = wait_for("a running engine with a selector PUT", running_report, 10)
    config = report["last_config"]
    tags = [o.get("tag") for o in config.get("outbounds", [])]
    routes = subscription_routes(source)
    if len(routes) < 2:
        raise Failure("the sample subscription offers fewer than two routes")
    for route in routes:
        if route not in tags:
            raise Failure("outbound %r missing from the engine's configuration %r" % (route, tags))
    secret = config["experimental"]["clash_api"]["secret"]
    if len(secret) < 32:
        raise Failure("the controller secret is too short")
    put = selector_puts(report)[-1]
    if put.get("authorization") != "Bearer " + secret or put.get("status") != 204:
        raise Failure("the selector PUT was not Bearer-authorised and accepted: status %r" % put.get("status"))
    selected = json.loads(put["body"])["name"]
    if selected not in routes or report["selectors"]["proxy"]["now"] != selected:
        raise Failure("selected route %r, engine's %r" % (selected, report["selectors"]["proxy"]["now"]))

    # The system proxy points at the engine's mixed port, and the previous settings are kept for
    # the way back; a request through that port reaches the destination.
    mixed = [l for l in report.get("listening", []) if l.get("type") == "mixed"]
    if not mixed:
        raise Failure("the engine listens on no mixed port: %r" % report.get("listening"))
    proxy_address = mixed[0]["address"]
    proxy_port = int(proxy_address.rsplit(":", 1)[1])
    owned = read_json(system_proxy) or {}
    if owned.get("mode") != "manual" or owned.get("http") != {"host": "127.0.0.1", "port": proxy_port}:
        raise Failure("the system proxy store does not point at %s: %r" % (proxy_address, owned))
    # The user's ignore list first, then the loopback entries it lacks, each host once.
    if owned.get("ignore-hosts") != ["localhost", "intranet.test", "127.0.0.0/8", "::1"]:
        raise Failure("the ignore list while connected is %r" % owned.get("ignore-hosts"))
    if not recovery_record(ini):
        raise Failure("connected without a system proxy recovery record")
    target = "http://127.0.0.1:%d/through-the-engine" % destination.server_address[1]
    status, body = fetch_through_proxy(proxy_address, target)
    if status != 200 or body != b"through-the-engine" or "/through-the-engine" not in Destination.paths:
        raise Failure("the request through the mixed port did not reach the destination")
    destination_address = "127.0.0.1:%d" % destination.server_address[1]

    def recorded(address):
        report = read_json(engine_report) or {}
        return [c for c in report.get("connections", []) if c.get("destination") == address]

    def check_through_mixed_port(address, what):
        connection = wait_for("the engine's record of " + what, lambda: recorded(address), 5)[-1]
        if connection.get("inbound") != mixed[0]["tag"]:
            raise Failure("%s came in on %r, not the mixed port" % (what, connection.get("inbound")))
        if not connection.get("chain") or connection["chain"][0] != selected:
            raise Failure("%s went over %r, not the selected route %r" % (what, connection.get("chain"), selected))
    check_through_mixed_port(destination_address, "the request")

    # The README's check: the port the system proxy store names carries a request to the panel.
    version = curl_panel_through_proxy(session.work, owned["http"]["port"], session.port)
    with open(session.scenario, encoding="utf-8") as f:
        served = json.load(f)["routes"]["GET /version.json"]["json"]
    if version.get("min_version") != served["min_version"] or version.get("latest_version") != served["latest_version"]:
        raise Failure("the README's curl answered %r, not the panel's version document" % version)
    check_through_mixed_port("127.0.0.1:" + session.port, "the README's curl")

    if ending in UNREADABLE_STORES or ending in FAILING_STOPS:
        quit_unconfirmed(session, ending, selected)
        destination.shutdown()
        return

    if ending in SIGNALS:
        # The same teardown as quitting from the tray, then the process ends.
        client = session.client
        client.send_signal(SIGNALS[ending])
        wait_for("the client's exit after %s" % ending, lambda: client.poll() is not None, 25, 0.1)
        if client.returncode != 0:
            raise Failure("the client ended with %r after %s" % (client.returncode, ending))
        stopped_and_restored("after " + ending)
        destination.shutdown()
        print("%s while connected over %r: torn down, system proxy restored, exit 0" % (ending, selected))
        return

    # Disconnect: the system proxy store is back as it was and the engine stopped.
    click(connected)
    control("the disconnected state", ("push button",), named("Tap to connect"), 15)
    stopped_and_restored("after the disconnect")
    destination.shutdown()
    print("connected over %r, request recorded on it, disconnected and restored" % selected)


def make_store_unreadable(path, ending):
    os.remove(path)
    if ending == "quit-store-fifo":
        os.mkfifo(path, 0o600)
    elif ending == "quit-store-folder":
        os.mkdir(path)
    else:
        with open(path, "w", encoding="utf-8") as f:
            f.write("{ not the store's JSON")


def quit_unconfirmed(session, ending, selected):
    """Closes the window while connected and the disconnect cannot be confirmed."""
    client, engine_report, ini = session.client, session.engine_report, session.ini
    store_fails = ending in UNREADABLE_STORES
    if store_fails:
        make_store_unreadable(session.system_proxy, ending)
    request_close(client.pid)
    closed_at = time.monotonic()
    # The user is told in the window before it goes.
    title = "System Proxy Not Restored" if store_fails else "VPN Stop Not Confirmed"
    session.control("the notice " + title, ("dialog",), named(title), QUIT_BOUND_S)
    if find(session.app, ("dialog",), named("Disconnect Failed")):
        raise Failure("a \"Disconnect Failed\" dialog shows over the quit")
    wait_for("the client's exit after closing the window", lambda: client.poll() is not None, QUIT_BOUND_S, 0.1)
    took = time.monotonic() - closed_at
    if took > QUIT_BOUND_S:
        raise Failure("the quit took %.1f s" % took)
    if client.returncode != 0:
        raise Failure("the client ended with %r after the window closed" % client.returncode)
    report = read_json(engine_report) or {}
    if report.get("stop_calls", 0) < 1:
        raise Failure("the engine was never asked to stop: %r" % report.get("stop_calls"))
    log = "\n".join(session.log())
    for line in ("Cleanup remains unconfirmed after retries", "application_exit_cleanup_pending",
                 "application_exit_ready"):
        if line not in log:
            raise Failure("the client's log lacks %r" % line)
    if store_fails and "system_proxy_restore_failed" not in log:
        raise Failure("the client's log does not say that the system proxy was not restored")
    # The record of the settings to put back waits for the next start exactly when they were not put back.
    if recovery_record(ini) != store_fails:
        raise Failure("the system proxy recovery record is %s after the quit"
                      % ("gone" if store_fails else "still there"))
    print("%s while connected over %r: quit after %.1f s, engine told to stop %d time(s), user told"
          % (ending, selected, took, report["stop_calls"]))


def run_ending(argv):
    ending = argv[1] if len(argv) > 1 else "disconnect"
    if (ending != "disconnect" and ending not in ENGINE_FAULTS and ending not in SIGNALS
            and ending not in UNREADABLE_STORES and ending not in FAILING_STOPS):
        print("e2e_connect: unknown ending %r" % ending)
        return 1
    # The client's environment is taken from this process's.
    os.environ["QUMO_ENGINE_FAULTS"] = json.dumps(ENGINE_FAULTS.get(ending, FAILING_STOPS.get(ending, {})))
    return main("e2e_connect", lambda start_session: run(start_session, ending))


if __name__ == "__main__":
    sys.exit(run_ending(sys.argv))
