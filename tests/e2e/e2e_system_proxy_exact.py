#!/usr/bin/env python3
"""The user's own proxy settings come back to the letter, through the whole program.

build/bin/qumo runs as in e2e_connect.py (atspi_session.py: development panel, development engine,
TUN off), with the user's settings in the file store (QUMO_SYSTEM_PROXY_FILE) or in GNOME's settings
(GSettings org.gnome.system.proxy on the keyfile backend of the run's private XDG_CONFIG_HOME, set
and read back with the gsettings tool as another program would). Settings that once broke the way
back: hosts and an ignore entry that hold a ';', and an ignore list of only "".

Each of them is connected and then
  "disconnect": disconnected from the connect control; no "Disconnect Failed", or
  "sigkill":    the client is killed while connected and started again; the recovery record
                it left restores them at that start.
Either way the store holds exactly the user's settings afterwards and the record is gone.

Needs an X display and a session bus:
  withDisplay.sh dbus-run-session -- python3 e2e_system_proxy_exact.py STORE ENDING
STORE is "file" or "gnome". Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 without pyatspi.
"""

import ast
import json
import os
import signal
import subprocess
import sys
import time

from atspi_session import Failure, click, client_application, find, main, named, read_json, wait_for
from e2e_connect import recovery_record

USER_SETTINGS = [
    ("hosts and an ignore entry holding ';'", {
        "mode": "manual", "autoconfig-url": "", "ignore-hosts": ["corp;intranet.test", "localhost"],
        "http": {"host": "corp;proxy.example", "port": 3128}, "https": {"host": "corp;proxy.example", "port": 3129},
        "socks": {"host": "socks;https=corp.example", "port": 1080},
    }),
    ("an ignore list of only an empty entry", {
        "mode": "none", "autoconfig-url": "", "ignore-hosts": [""],
        "http": {"host": "", "port": 8080}, "https": {"host": "", "port": 0}, "socks": {"host": "", "port": 0},
    }),
]
SERVERS = ("http", "https", "socks")


class FileStore:
    """The file store the session makes (QUMO_SYSTEM_PROXY_FILE)."""

    def prepare(self, session):
        self.path = session.system_proxy

    def write(self, fields):
        with open(self.path, "w", encoding="utf-8") as f:
            json.dump(fields, f)

    def read(self):
        return read_json(self.path)


def gvariant_string(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def gvariant_value(text):
    """A value as `gsettings get` prints it: a string, an integer or a list of strings."""
    text = text.strip()
    if text.startswith("@as "):
        text = text[4:]
    return ast.literal_eval(text)


class GnomeStore:
    """GNOME's proxy settings on the keyfile backend of the session's own XDG_CONFIG_HOME."""

    def prepare(self, session):
        session.env.pop("QUMO_SYSTEM_PROXY_FILE", None)
        session.env["GSETTINGS_BACKEND"] = "keyfile"
        self.env = session.env

    def gsettings(self, *argv):
        reply = subprocess.run(["gsettings"] + list(argv), env=self.env, capture_output=True, text=True, timeout=10)
        if reply.returncode != 0:
            raise Failure("gsettings %s failed: %s" % (" ".join(argv), reply.stderr.strip()))
        return reply.stdout

    def write(self, fields):
        schema = "org.gnome.system.proxy"
        for server in SERVERS:
            self.gsettings("set", schema + "." + server, "host", gvariant_string(fields[server]["host"]))
            self.gsettings("set", schema + "." + server, "port", str(fields[server]["port"]))
        hosts = fields["ignore-hosts"]
        self.gsettings("set", schema, "ignore-hosts",
                       "[" + ", ".join(gvariant_string(h) for h in hosts) + "]" if hosts else "@as []")
        self.gsettings("set", schema, "autoconfig-url", gvariant_string(fields["autoconfig-url"]))
        self.gsettings("set", schema, "mode", gvariant_string(fields["mode"]))
        # A running client hears of the changed keyfile from its file monitor; nothing it shows
        # says when it has, so it gets a moment.
        time.sleep(1)

    def read(self):
        schema = "org.gnome.system.proxy"
        fields = {key: gvariant_value(self.gsettings("get", schema, key))
                  for key in ("mode", "autoconfig-url", "ignore-hosts")}
        for server in SERVERS:
            fields[server] = {key: gvariant_value(self.gsettings("get", schema + "." + server, key))
                              for key in ("host", "port")}
        return fields


STORES = {"file": FileStore, "gnome": GnomeStore}


FAILURE_TITLES = ("Disconnect Failed", "Connection Failed")


def ready_to_connect(session):
    """The connect control of a signed-in client, once nothing covers it."""
    def look():
        if session.client.poll() is not None:
            raise Failure("the client exited with %s" % session.client.returncode)
        for title in FAILURE_TITLES:
            if find(session.app, ("dialog",), named(title)):
                raise Failure("a %r dialog shows" % title)
        dialog = find(session.app, ("dialog",), lambda n: True)
        if dialog:
            # The sample account's pop-up announcement, at every start.
            close = find(dialog, ("push button",), lambda n: True)
            if close:
                click(close)
            return None
        return find(session.app, ("push button",), named("Tap to connect"))
    session.settled("the subscriptions page")
    return wait_for("the connect control, uncovered", look, 40, 0.2)


def connect(session, store, user, what):
    click(ready_to_connect(session))
    connected = session.control("the connected state with " + what, ("push button",),
                                lambda n: n.name.startswith("Connected - "), 30)
    def pointing_at_client():
        fields = store.read()
        return fields if fields and fields["mode"] == "manual" and fields["http"]["host"] == "127.0.0.1" else None
    owned = wait_for("the system proxy pointing at the client with " + what, pointing_at_client, 10, 0.2)
    # The user's ignore entries stay whole while connected.
    for entry in user["ignore-hosts"]:
        if entry and entry not in owned["ignore-hosts"]:
            raise Failure("the ignore entry %r is not whole while connected: %r" % (entry, owned["ignore-hosts"]))
    if not recovery_record(session.ini):
        raise Failure("connected with %s without a recovery record" % what)
    return connected


def check_restored(session, store, user, what):
    wait_for("the recovery record dealt with " + what, lambda: not recovery_record(session.ini), 20, 0.2)
    restored = store.read()
    if restored != user:
        raise Failure("%s: the store holds %r, not the user's %r" % (what, restored, user))


def restart(session):
    """Starts the client again on the same profile and attaches the session to it."""
    session.client = session.processes.start("qumo", [session.build + "/bin/qumo"], env=session.env)
    session.app = wait_for("the restarted client on the accessibility bus",
                           lambda: client_application(session.client.pid), 60, 0.1)


def run(start_session, store_name, ending):
    store = STORES[store_name]()
    session = start_session(USER_SETTINGS[0][1], prepare=store.prepare)
    session.sign_in()
    for what, user in USER_SETTINGS:
        store.write(user)
        if store.read() != user:
            raise Failure("the %s store does not hold %s as written: %r" % (store_name, what, store.read()))
        connected = connect(session, store, user, what)
        if ending == "disconnect":
            click(connected)
            ready_to_connect(session)
            check_restored(session, store, user, "after disconnecting with " + what)
        else:
            os.kill(session.client.pid, signal.SIGKILL)
            wait_for("the killed client's end", lambda: session.client.poll() is not None, 10, 0.1)
            if not recovery_record(session.ini) or store.read() == user:
                raise Failure("the killed client left no record, or the user's settings were back already")
            restart(session)
            check_restored(session, store, user, "after SIGKILL and a restart with " + what)
        print("%s store, %s, %s: the user's settings came back exactly" % (store_name, ending, what))
    log = "\n".join(session.log())
    if "system_proxy_restore_failed" in log:
        raise Failure("a restore failed on the way")


def run_store(argv):
    if len(argv) != 3 or argv[1] not in STORES or argv[2] not in ("disconnect", "sigkill"):
        print("usage: e2e_system_proxy_exact.py file|gnome disconnect|sigkill")
        return 1
    return main("e2e_system_proxy_exact", lambda start_session: run(start_session, argv[1], argv[2]))


if __name__ == "__main__":
    sys.exit(run_store(sys.argv))
