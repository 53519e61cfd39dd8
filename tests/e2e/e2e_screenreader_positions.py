#!/usr/bin/env python3
"""Whole-program run: every control that takes the focus has a position on the accessibility bus.

The real client against the development panel (atspi_session.py). A magnifier follows the focus
through the position and size interface (Component) of the control it lands on, asked for as the
focus event arrives, as Orca asks; a control focused before its first layout (made at zero size
in a sheet, a pop-up or a loader) must offer it all the same, with its real extents once laid
out. Checked on the registration and password-reset pages' first fields and on the route
picker's Back button and automatic row, each reached as a user reaches it.

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_screenreader_positions.py
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi is missing.
"""

import subprocess
import sys
import time

from atspi_session import Failure, click, main, named, source_dir, wait_for, walk
from e2e_screenreader import NO_SYSTEM_PROXY, english_texts
from e2e_screenreader_chosen import StateEvents
import pyatspi


class FocusWatch(StateEvents):
    """Every focus event of the client, with the interfaces its source had as the event came.
    As a screen reader does, it asks for the interfaces of whatever comes into view too (a
    client keeps the answer: a control asked about before its first layout keeps it)."""

    KINDS = ("object:state-changed:focused", "object:state-changed:showing")

    def _hear(self, event):
        if not event.detail1:
            return
        try:
            source = event.source
            interfaces = pyatspi.listInterfaces(source)
            if event.type == "object:state-changed:focused":
                self.heard.append((source, source.name or "", source.getRoleName(), interfaces))
        except Exception:
            pass

    def focused(self, what, predicate, since, timeout=10):
        """The first node that took the focus after the since'th event for whose name and role
        predicate holds, with the interfaces it offered then."""
        deadline = time.monotonic() + timeout
        while True:
            self.pump(0.1)
            for node, name, role, interfaces in self.heard[since:]:
                if predicate(name, role):
                    return node, interfaces
            if time.monotonic() > deadline:
                raise Failure("%s never took the focus; the focus went to %r"
                              % (what, [(n, r) for _, n, r, _ in self.heard[since:]]))


def press(node, what):
    """A click on node, which needs its position."""
    try:
        click(node)
    except NotImplementedError:
        raise Failure("%s has no position (Component) on the bus" % what)


def has_position(faults, watch, what, predicate, since):
    node, interfaces = watch.focused(what, predicate, since)
    if "Component" not in interfaces:
        faults.append("%s: no position (Component) as it took the focus; it offered %s" % (what, interfaces))
        return
    watch.pump(0.5)
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if extents.width <= 0 or extents.height <= 0:
        faults.append("%s: extents %dx%d at %d,%d" % (what, extents.width, extents.height, extents.x, extents.y))


def run(start_session):
    texts = english_texts(source_dir())
    session = start_session(NO_SYSTEM_PROXY)
    session.settled("the login view")
    watch = FocusWatch()
    faults = []
    for node in walk(session.app):
        try:
            pyatspi.listInterfaces(node)
        except Exception:
            continue
    for link, back in (("no_account", "have_account"), ("forgot_password", "back_to_login")):
        since = len(watch.heard)
        press(session.control("the link " + texts[link], ("link", "push button"), named(texts[link])), texts[link])
        has_position(faults, watch, "the first field after " + texts[link],
                     lambda name, role: role in ("entry", "text"), since)
        press(session.control("the way back", ("link", "push button"), named(texts[back])), texts[back])
        session.settled("the login view")

    session.sign_in()
    session.close_popup_announcement()
    session.settled("the home page")
    # A test display has no window manager: the window gets the X focus, so keys reach it.
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(session.client.pid), "--name", "."],
                             capture_output=True, text=True).stdout.split()
    if not windows:
        raise Failure("the client shows no window")
    subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], check=True)
    # As a screen reader reviewing the window does: the interfaces of everything on the tree,
    # the controls not laid out yet among them.
    for node in walk(session.app):
        try:
            pyatspi.listInterfaces(node)
        except Exception:
            continue
    entry = session.control("the route entry", ("push button",), named(texts["auto_route"]))
    try:
        entry.queryComponent().grabFocus()
    except NotImplementedError:
        raise Failure("the route entry has no position (Component) on the bus")
    wait_for("the focus on the route entry", lambda: entry.getState().contains(pyatspi.STATE_FOCUSED), 5)
    since = len(watch.heard)
    subprocess.run(["xdotool", "key", "space"], check=True)
    has_position(faults, watch, "the route picker's Back button", lambda name, role: name == texts["back"], since)
    since = len(watch.heard)
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    has_position(faults, watch, "the route picker's automatic row",
                 lambda name, role: name == texts["auto_route"] and role == "radio button", since)
    watch.stop()
    if faults:
        raise Failure("focused controls without a position:\n  " + "\n  ".join(faults))
    print("every focused control had a position with real extents")


if __name__ == "__main__":
    sys.exit(main("e2e_screenreader_positions", run))
