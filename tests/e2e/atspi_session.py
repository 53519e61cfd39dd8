"""One whole-program run of the client, driven as a person would through the accessibility bus.

build/bin/qumo runs against the development panel (sample account and subscription) with the
development engine beside it, TUN off, a file system-proxy store and a private Secret Service.
Controls are found by role and name over AT-SPI and operated with xdotool; what the client did is
read from the panel's request log, the engine's report, the system-proxy file, the links handed
to a recording xdg-open and the client's sealed log (sealed for a key pair of the run).

Needs an X display and a session bus (withDisplay.sh dbus-run-session -- python3 <script>).
Importing it exits with 77 (skip) when pyatspi is missing.
"""

import json
import base64
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

try:
    import pyatspi
except ImportError:
    print("SKIP: python3-pyatspi is not installed")
    sys.exit(77)

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey

ACCOUNT = ("demo@qumo.test", "sample-password")
# The name of the loading overlay in the English table of the interface.
LOADING_OVERLAY = "Loading..."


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
        # A second session of a run keeps the first one's logs.
        earlier = sum(1 for n, _ in self.running if n == name or n.startswith(name + "-"))
        if earlier:
            name = "%s-%d" % (name, earlier + 1)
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


def request_close(pid):
    """Asks every visible top-level window of process pid to close (WM_DELETE_WINDOW), as the
    close button of a window manager does."""
    import ctypes
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."],
                             capture_output=True, text=True).stdout.split()
    if not windows:
        raise Failure("process %d shows no window to close" % pid)

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure("the X display does not open")
    protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    for window in windows:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window)
        event.xclient.message_type = protocols
        event.xclient.format = 32
        event.xclient.data[0] = delete
        x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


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


def bus_name_owned(name):
    reply = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                            "--object-path", "/org/freedesktop/DBus", "--method",
                            "org.freedesktop.DBus.NameHasOwner", name], capture_output=True, text=True)
    return reply.returncode == 0 and "true" in reply.stdout


# Share-link schemes the client turns into outbounds (vmess and trojan links are refused).
CONVERTED_SCHEMES = ("ss", "vless", "hysteria", "hysteria2", "hy2")


def subscription_routes(source):
    """The route names of the sample subscription's convertible share links, as the panel serves them."""
    with open(os.path.join(source, "tests/fixtures/devpanel/sample.json"), encoding="utf-8") as f:
        scenario = json.load(f)
    content = base64.b64decode(scenario["routes"]["GET /api/subscribe"]["body"]).decode()
    return [urllib.parse.unquote(line.rsplit("#", 1)[1]) for line in content.split()
            if "#" in line and line.split("://", 1)[0].lower() in CONVERTED_SCHEMES]


class ClientSession:
    """The panel, a private profile and keyring, and the client, started in that order."""

    def __init__(self, build, source, work, processes, system_proxy_before, settings="", scenario=None, folder=None,
                 prepare=None):
        """settings: INI text the client's settings file starts with, after the TUN choice.
        scenario: the panel's scenario (a dict) in place of the sample one.
        folder: a fresh work folder of that name under the run's, for a second session of a run.
        prepare: called with the session once its profile and environment (self.env) are made,
        before the client starts."""
        if folder:
            work = os.path.join(work, folder)
            os.makedirs(work)
        self.build, self.source, self.work, self.processes = build, source, work, processes
        self.scenario = os.path.join(source, "tests/fixtures/devpanel/sample.json")
        if scenario is not None:
            self.scenario = work + "/scenario.json"
            with open(self.scenario, "w", encoding="utf-8") as f:
                json.dump(scenario, f)
        self.requests_log = work + "/requests.jsonl"
        self.system_proxy = work + "/system-proxy.json"
        self.engine_report = work + "/engine-report.json"
        self.ini = work + "/config/qumo/qumo.ini"
        self.opened_links_file = work + "/opened-links.txt"
        self.log_key_file = work + "/log-secret.key"
        self._start_panel()
        self._make_profile(system_proxy_before, settings)
        if prepare:
            prepare(self)
        self._start_keyring()
        self.client = processes.start("qumo", [build + "/bin/qumo"], env=self.env)
        # A cold start on a loaded machine (QML compiled, the bridge registering every object)
        # can take tens of seconds; a client that exits instead ends the wait at once.
        self.app = wait_for("the client on the accessibility bus", self._client_on_bus, 60, 0.1)

    def _client_on_bus(self):
        app = client_application(self.client.pid)
        if app is None and self.client.poll() is not None:
            # Its own log says why (a start-up failure writes nothing else).
            try:
                why = "\n".join(self.log()[-20:])
            except Failure as error:
                why = str(error)
            raise Failure("the client exited with %s before it was on the accessibility bus; its log:\n%s"
                          % (self.client.returncode, why))
        return app

    def _start_panel(self):
        work = self.work
        # The development panel on a throw-away CA.
        subprocess.run(["sh", os.path.join(self.source, "tests/fixtures/devpanel/make-test-ca.sh"), work + "/ca"],
                       check=True)
        panel = self.processes.start("panel", [
            self.build + "/bin/qumo-devpanel", "--scenario", self.scenario,
            "--cert", work + "/ca/server.pem", "--key", work + "/ca/server.key",
            "--request-log", self.requests_log, "--port-file", work + "/port"])

        def panel_port():
            if panel.poll() is not None:
                raise Failure("the development panel exited with %s" % panel.returncode)
            try:
                with open(work + "/port", encoding="ascii") as f:
                    return f.read().strip()
            except OSError:
                return None
        self.port = wait_for("the panel's port", panel_port, 10)

    def _make_profile(self, system_proxy_before, settings):
        work = self.work
        # A private profile; short paths because the handoff socket lives under it.
        env = dict(os.environ)
        for variable, folder in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                                 ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "run"), ("TMPDIR", "tmp")):
            path = os.path.join(work, folder)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[variable] = path
        os.makedirs(work + "/config/qumo", exist_ok=True)
        # The client seals its log for a key pair of this run, so the run can read it back.
        key = X25519PrivateKey.generate()
        secret = key.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
                                   serialization.NoEncryption())
        with open(os.open(self.log_key_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(base64.b64encode(secret).decode() + "\n")
        public = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
        with open(self.ini, "w", encoding="utf-8") as f:
            f.write("[Preferences]\ntunEnabled=false\n" + settings)
        # The user's own proxy settings before the run, which disconnecting must bring back.
        with open(self.system_proxy, "w", encoding="utf-8") as f:
            json.dump(system_proxy_before, f)
        env.update({
            "QUMO_CONFIG_DOMAINS": "127.0.0.1:" + self.port,
            "QUMO_CA_CERTS": work + "/ca/ca.pem",
            "QUMO_DNS_SERVERS": "127.0.0.1:9",
            "QUMO_SYSTEM_PROXY_FILE": self.system_proxy,
            "QUMO_ENGINE_REPORT": self.engine_report,
            "QUMO_PRIVILEGE": "user",
            "QUMO_LOG_PUBLIC_KEY": base64.b64encode(public).decode(),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        env.pop("LANGUAGE", None)
        env.pop("WAYLAND_DISPLAY", None)
        # Links the client opens (payment, website, support) reach a recording xdg-open, first
        # on the client's PATH, never a real browser.
        os.makedirs(work + "/bin", exist_ok=True)
        opener = work + "/bin/xdg-open"
        with open(opener, "w", encoding="utf-8") as f:
            f.write('#!/bin/sh\nprintf \'%%s\\n\' "$1" >> %s\n' % shlex.quote(self.opened_links_file))
        os.chmod(opener, 0o755)
        env["PATH"] = work + "/bin:" + env.get("PATH", "/usr/bin:/bin")
        env.pop("BROWSER", None)
        env.pop("DEFAULT_BROWSER", None)
        self.env = env

    def _start_keyring(self):
        # A Secret Service of this run's own, unlocked, so the session goes into a real keychain
        # and nothing asks for a password.
        keyring = self.processes.start(
            "keyring", ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            env=self.env, stdin=subprocess.PIPE)
        keyring.stdin.write(b"keyring-unlock-passphrase")
        keyring.stdin.close()
        # Until it owns the name, a lookup would have the bus start a locked keyring instead.
        wait_for("the private Secret Service", lambda: bus_name_owned("org.freedesktop.secrets"), 10, 0.1)

    def sent(self):
        """Every request the panel received so far."""
        return read_json_lines(self.requests_log)

    def log(self):
        """The client's sealed log records so far, decrypted."""
        reply = subprocess.run([self.build + "/bin/qumo-logdecrypt", "--key-file", self.log_key_file,
                                self.work + "/data/qumo/qumo"], capture_output=True, text=True)
        if reply.returncode != 0:
            raise Failure("the client's log does not decrypt: %s" % reply.stderr.strip())
        return reply.stdout.splitlines()

    def qml_warnings(self):
        """Qt warnings (or worse) that a QML file of the module raised: the engine's own name the
        file ("qrc:/appclient/...qml:12:5: ..."), console.warn() comes in the "qml" category."""
        severe = re.compile(r"\[Qt type=(warning|critical|fatal) category=([^\]]*)\]")
        found = []
        for line in self.log():
            match = severe.search(line)
            if match and ("qrc:/" in line or match.group(2).startswith("qml")):
                found.append(line)
        return found

    def opened_links(self):
        """Every link the client handed to xdg-open so far."""
        try:
            with open(self.opened_links_file, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f if line.strip()]
        except OSError:
            return []

    def control(self, what, roles, predicate, timeout=20):
        def look():
            if self.client.poll() is not None:
                raise Failure("the client exited with %s while waiting for %s" % (self.client.returncode, what))
            return find(self.app, roles, predicate)
        try:
            return wait_for(what, look, timeout, 0.1)
        except Failure:
            print("Showing controls:\n" + describe(self.app), file=sys.stderr)
            raise

    def settled(self, what):
        # A loading overlay (named "Loading..." in English) swallows every click until it goes.
        wait_for(what + " without a loading overlay",
                 lambda: find(self.app, ("panel",), named(LOADING_OVERLAY)) is None, 20, 0.1)

    def sign_in(self, account=ACCOUNT):
        self.settled("the login view")
        email = self.control("the e-mail field", ("entry", "text"), named("Email"))
        password = self.control("the password field", ("password text",), lambda n: n.description == "Password")
        type_into(email, account[0])
        wait_for("the typed e-mail", lambda: text_of(email) == account[0], 5)
        type_into(password, account[1])
        wait_for("the typed password", lambda: password.queryText().characterCount == len(account[1]), 5)
        login = self.control("an enabled login button", ("push button",),
                             lambda n: n.name == "Login" and n.getState().contains(pyatspi.STATE_ENABLED))
        click(login)

    def close_popup_announcement(self):
        # The sample account has a pop-up announcement: it opens over the page once the start-up
        # delay is over and holds every click until it is closed, as a person would close it.
        announcement = self.control("the pop-up announcement", ("dialog",), lambda n: True, 20)
        close = wait_for("the announcement's close button",
                         lambda: find(announcement, ("push button",), lambda n: True), 5)
        click(close)
        wait_for("the announcement closed", lambda: find(self.app, ("dialog",), lambda n: True) is None, 10)


def source_dir():
    """The source tree: QUMO_SOURCE_DIR, else the tree this script lives in."""
    return os.path.abspath(os.environ.get("QUMO_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "../.."))


def main(name, run):
    """Runs run(session_factory) in a fresh work folder; prints the failure and the logs."""
    build = os.path.abspath(os.environ.get("QUMO_BUILD_DIR") or os.path.join(os.path.dirname(__file__), "../../build"))
    source = source_dir()
    for variable in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        if not os.environ.get(variable):
            print("%s: %s is not set (run under withDisplay.sh and dbus-run-session)" % (name, variable))
            return 1
    # Short: the client's local sockets live under this directory.
    work = tempfile.mkdtemp(prefix="qc", dir="/tmp")
    processes = Processes(work)
    try:
        run(lambda system_proxy_before, **options: ClientSession(build, source, work, processes, system_proxy_before,
                                                                 **options))
        return 0
    except (Failure, subprocess.CalledProcessError, OSError, KeyError, ValueError) as error:
        print("FAIL: %s" % error, file=sys.stderr)
        processes.stop_all()
        processes.dump()
        return 1
    finally:
        processes.stop_all()
        shutil.rmtree(work, ignore_errors=True)
