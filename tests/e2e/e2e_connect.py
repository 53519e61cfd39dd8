#!/usr/bin/env python3
"""Whole-program connect run, driven as a person would through the accessibility bus.

build/bin/qumo runs against the development panel (sample account and subscription) with the
development engine beside it, TUN off and a file system-proxy store. The controls are found by
role and name over AT-SPI and operated with xdotool; what the client did is read from the panel's
request log, the engine's report and the system-proxy file.

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_connect.py
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi is missing.
"""

import base64
import configparser
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

try:
    import pyatspi
except ImportError:
    print("SKIP: python3-pyatspi is not installed")
    sys.exit(77)

ACCOUNT = ("demo@qumo.test", "sample-password")
SELECTOR_PATH = "/proxies/proxy"
PREVIOUS_SYSTEM_PROXY = {
    "mode": "manual", "autoconfig-url": "", "ignore-hosts": ["localhost", "intranet.test"],
    "http": {"host": "proxy.intranet.test", "port": 3128}, "https": {"host": "proxy.intranet.test", "port": 3129},
    "socks": {"host": "", "port": 0},
}


class Failure(Exception):
    pass


def wait_for(what, predicate, timeout=15.0, interval=0.05):
    """Polls predicate until it returns something truthy, which it returns."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def read_json_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    except (OSError, ValueError):
        return []


class Processes:
    """Every process this run starts, stopped in reverse order at the end."""

    def __init__(self, logs):
        self.logs = logs
        self.running = []

    def start(self, name, argv, env=None, stdin=None):
        log = open(os.path.join(self.logs, name + ".log"), "wb")
        process = subprocess.Popen(argv, env=env, stdin=stdin, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        log.close()
        self.running.append((name, process))
        return process

    def stop(self, process, timeout=5.0):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def stop_all(self):
        for _, process in reversed(self.running):
            self.stop(process)

    def dump(self):
        for name, _ in self.running:
            path = os.path.join(self.logs, name + ".log")
            with open(path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
            if text.strip():
                print("---- " + name + " ----\n" + text[-6000:], file=sys.stderr)


# Accessibility tree

def role_of(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def walk(node, depth=0):
    if node is None or depth > 80:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def showing(node):
    try:
        states = node.getState()
        return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)
    except Exception:
        return False


def client_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def find(app, roles, predicate):
    """The first showing node of one of roles for which predicate(node) holds."""
    app.clear_cache()
    for node in walk(app):
        if role_of(node) in roles and showing(node):
            try:
                if predicate(node):
                    return node
            except Exception:
                continue
    return None


def named(name):
    return lambda node: node.name == name


def describe(app):
    lines = []
    app.clear_cache()
    for node in walk(app):
        try:
            if showing(node):
                lines.append("%s %r %r" % (role_of(node), node.name, node.description))
        except Exception:
            pass
    return "\n".join(lines)


def centre(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if box.width <= 0 or box.height <= 0:
        raise Failure("control %r has no area on screen" % node.name)
    return box.x + box.width // 2, box.y + box.height // 2


def click(node):
    x, y = centre(node)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)


def focused(node):
    node.clear_cache()
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def type_into(node, text):
    click(node)
    wait_for("keyboard focus on %r" % (node.name or node.description), lambda: focused(node), 5)
    subprocess.run(["xdotool", "type", "--delay", "10", text], check=True)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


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


# The run

# Share-link schemes the client turns into outbounds (vmess and trojan links are refused).
CONVERTED_SCHEMES = ("ss", "vless", "hysteria", "hysteria2", "hy2")


def subscription_routes(source):
    """The route names of the sample subscription's convertible share links, as the panel serves them."""
    with open(os.path.join(source, "tests/fixtures/devpanel/sample.json"), encoding="utf-8") as f:
        scenario = json.load(f)
    content = base64.b64decode(scenario["routes"]["GET /api/subscribe"]["body"]).decode()
    return [urllib.parse.unquote(line.rsplit("#", 1)[1]) for line in content.split()
            if "#" in line and line.split("://", 1)[0].lower() in CONVERTED_SCHEMES]


def bus_name_owned(name):
    reply = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                            "--object-path", "/org/freedesktop/DBus", "--method",
                            "org.freedesktop.DBus.NameHasOwner", name], capture_output=True, text=True)
    return reply.returncode == 0 and "true" in reply.stdout


def recovery_record(ini):
    """Whether the client's settings hold the record of the system proxy settings it replaced."""
    settings = configparser.ConfigParser(interpolation=None, strict=False)
    settings.optionxform = str
    settings.read(ini, encoding="utf-8")
    return settings.has_option("SystemProxy", "Recovery")


def selector_puts(report):
    # The engine records every PUT to its selector API.
    return [r for r in report.get("selector_requests", []) if r.get("path") == SELECTOR_PATH]


def run(build, source, work, processes):
    logs = processes.logs

    # The development panel on a throw-away CA.
    subprocess.run(["sh", os.path.join(source, "tests/fixtures/devpanel/make-test-ca.sh"), work + "/ca"], check=True)
    requests_log = work + "/requests.jsonl"
    panel = processes.start("panel", [
        build + "/bin/qumo-devpanel", "--scenario", source + "/tests/fixtures/devpanel/sample.json",
        "--cert", work + "/ca/server.pem", "--key", work + "/ca/server.key",
        "--request-log", requests_log, "--port-file", work + "/port"])
    def panel_port():
        if panel.poll() is not None:
            raise Failure("the development panel exited with %s" % panel.returncode)
        try:
            with open(work + "/port", encoding="ascii") as f:
                return f.read().strip()
        except OSError:
            return None
    port = wait_for("the panel's port", panel_port, 10)

    # The destination the request through the engine must reach.
    destination = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Destination)
    threading.Thread(target=destination.serve_forever, daemon=True).start()

    # A private profile; short paths because the handoff socket lives under it.
    env = dict(os.environ)
    for variable, folder in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                             ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "run"), ("TMPDIR", "tmp")):
        path = os.path.join(work, folder)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[variable] = path
    os.makedirs(work + "/config/qumo", exist_ok=True)
    ini = work + "/config/qumo/qumo.ini"
    with open(ini, "w", encoding="utf-8") as f:
        f.write("[Preferences]\ntunEnabled=false\n")
    # The user's own proxy settings before the run, which disconnecting must bring back.
    system_proxy = work + "/system-proxy.json"
    with open(system_proxy, "w", encoding="utf-8") as f:
        json.dump(PREVIOUS_SYSTEM_PROXY, f)
    engine_report = work + "/engine-report.json"
    env.update({
        "QUMO_CONFIG_DOMAINS": "127.0.0.1:" + port,
        "QUMO_CA_CERTS": work + "/ca/ca.pem",
        "QUMO_DNS_SERVERS": "127.0.0.1:9",
        "QUMO_SYSTEM_PROXY_FILE": system_proxy,
        "QUMO_ENGINE_REPORT": engine_report,
        "QUMO_PRIVILEGE": "user",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_QPA_PLATFORM": "xcb",
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    })
    env.pop("LANGUAGE", None)
    env.pop("WAYLAND_DISPLAY", None)

    # A Secret Service of this run's own, unlocked, so the session goes into a real keychain
    # and nothing asks for a password.
    keyring = processes.start("keyring", ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                              env=env, stdin=subprocess.PIPE)
    keyring.stdin.write(b"keyring-unlock-passphrase")
    keyring.stdin.close()
    # Until it owns the name, a lookup would have the bus start a locked keyring instead.
    wait_for("the private Secret Service", lambda: bus_name_owned("org.freedesktop.secrets"), 10, 0.1)

    client = processes.start("qumo", [build + "/bin/qumo"], env=env)

    app = wait_for("the client on the accessibility bus", lambda: client_application(client.pid), 20, 0.1)

    def control(what, roles, predicate, timeout=20):
        def look():
            if client.poll() is not None:
                raise Failure("the client exited with %s while waiting for %s" % (client.returncode, what))
            return find(app, roles, predicate)
        try:
            return wait_for(what, look, timeout, 0.1)
        except Failure:
            print("Showing controls:\n" + describe(app), file=sys.stderr)
            raise

    def settled(what):
        # A loading overlay swallows every click until it goes.
        wait_for(what + " without a loading overlay",
                 lambda: find(app, ("panel",), named("loading")) is None, 20, 0.1)

    # Sign in.
    settled("the login view")
    email = control("the e-mail field", ("entry", "text"), named("Email"))
    password = control("the password field", ("password text",), lambda n: n.description == "Password")
    type_into(email, ACCOUNT[0])
    wait_for("the typed e-mail", lambda: text_of(email) == ACCOUNT[0], 5)
    type_into(password, ACCOUNT[1])
    wait_for("the typed password", lambda: password.queryText().characterCount == len(ACCOUNT[1]), 5)
    login = control("an enabled login button", ("push button",),
                    lambda n: n.name == "Login" and n.getState().contains(pyatspi.STATE_ENABLED))
    click(login)

    # Signed in and the subscription fetched: the connect control of its card appears.
    connect = control("the connect control", ("push button",), named("Tap to connect"), 20)
    settled("the subscriptions page")
    sent = read_json_lines(requests_log)
    logins = [r for r in sent if r.get("method") == "POST" and r.get("path") == "/v1/auth/login"]
    if not logins or ACCOUNT[0] not in json.dumps(logins[-1].get("body", "")):
        raise Failure("the panel received no login with the typed account")
    if not any(r.get("path") == "/v1/public/user/subscribe" for r in sent):
        raise Failure("the subscriptions were not fetched")
    if not any(r.get("path") == "/api/subscribe" for r in sent):
        raise Failure("the subscription content was not fetched")

    # The sample account has a pop-up announcement: it opens over the page once the start-up
    # delay is over and holds every click until it is closed, as a person would close it.
    announcement = control("the pop-up announcement", ("dialog",), lambda n: True, 20)
    close = wait_for("the announcement's close button", lambda: find(announcement, ("push button",), lambda n: True), 5)
    click(close)
    wait_for("the announcement closed", lambda: find(app, ("dialog",), lambda n: True) is None, 10)

    click(connect)
    connected = control("the connected state", ("push button",), lambda n: n.name.startswith("Connected - "), 20)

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
    if not recovery_record(ini):
        raise Failure("connected without a system proxy recovery record")
    target = "http://127.0.0.1:%d/through-the-engine" % destination.server_address[1]
    status, body = fetch_through_proxy(proxy_address, target)
    if status != 200 or body != b"through-the-engine" or "/through-the-engine" not in Destination.paths:
        raise Failure("the request through the mixed port did not reach the destination")
    destination_address = "127.0.0.1:%d" % destination.server_address[1]

    def recorded():
        report = read_json(engine_report) or {}
        return [c for c in report.get("connections", []) if c.get("destination") == destination_address]
    connection = wait_for("the engine's record of the request", recorded, 5)[-1]
    if connection.get("inbound") != mixed[0]["tag"]:
        raise Failure("the request came in on %r, not the mixed port" % connection.get("inbound"))
    if not connection.get("chain") or connection["chain"][0] != selected:
        raise Failure("the request went over %r, not the selected route %r" % (connection.get("chain"), selected))

    # Disconnect: the system proxy store is back as it was and the engine stopped.
    click(connected)
    control("the disconnected state", ("push button",), named("Tap to connect"), 15)
    wait_for("a stopped engine", lambda: (read_json(engine_report) or {}).get("state_name") == "stopped", 10)
    restored = read_json(system_proxy)
    if restored != PREVIOUS_SYSTEM_PROXY:
        raise Failure("the system proxy store was not restored: %r" % restored)
    if recovery_record(ini):
        raise Failure("the system proxy recovery record outlived the disconnect")
    destination.shutdown()
    print("connected over %r, request recorded on it, disconnected and restored" % selected)


def main():
    build = os.environ.get("QUMO_BUILD_DIR") or os.path.join(os.path.dirname(__file__), "../../build")
    source = os.environ.get("QUMO_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "../..")
    for variable in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        if not os.environ.get(variable):
            print("e2e_connect: %s is not set (run under withDisplay.sh and dbus-run-session)" % variable)
            return 1
    # Short: the client's local sockets live under this directory.
    work = tempfile.mkdtemp(prefix="qc", dir="/tmp")
    processes = Processes(work)
    try:
        run(os.path.abspath(build), os.path.abspath(source), work, processes)
        return 0
    except (Failure, subprocess.CalledProcessError, OSError, KeyError, ValueError) as error:
        print("FAIL: %s" % error, file=sys.stderr)
        processes.stop_all()
        processes.dump()
        return 1
    finally:
        processes.stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
