#!/usr/bin/env python3
"""Whole-program run followed as a screen reader follows the keyboard focus, over the bus.

The real client against the development panel (atspi_session.py), driven from the keyboard while
the focus events of the accessibility bus are recorded: a registration up to its password step, a
password reset to its end, the sign-in, the pop-up announcement, an announcement's detail, the
redeem drawer and a redemption, the no-refund terms, the checkout drawer and the payment overlay of
an order, the close-choice dialog and, in a second run, the version blocker. A screen reader
speaks what the focus events name, so:
- every dialog, drawer or overlay that opens sends a focus event for a control inside it (or for
  itself), and is named by its title (and, where it has a body, described by it);
- after every step exactly one control on screen (showing, with an area) holds the focus, and no
  hidden one does;
- a new page or step puts the focus on its first control, which reads the step's key text (where
  the code went, the password rules, the reset's outcome) with its name or description;
- success messages are alerts as failures are, and the mismatch of a confirmation is raised only
  once the confirmation is as long as the password.
Every fault found is listed at the end, so one run shows them all.

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_screenreader_focus.py
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi is missing.
"""

import json
import os
import shutil
import subprocess
import sys
import time

from atspi_session import ACCOUNT, Failure, click, find, main, named, request_close, showing, source_dir, walk
from e2e_screenreader import NO_SYSTEM_PROXY, UNSUPPORTED_VERSION, EventRecorder, english_texts, sample_scenario
import pyatspi


class FocusRecorder(EventRecorder):
    """Every focus event the client raises, with the (role, name, description) of its source
    and of the source's ancestors as the event arrives."""

    KINDS = ("focus:", "object:state-changed:focused")

    def _hear(self, event):
        if event.type.startswith("object:state-changed") and not event.detail1:
            return
        chain = []
        node = event.source
        try:
            while node is not None and len(chain) < 60:
                chain.append((node.getRoleName(), node.name or "", node.description or ""))
                node = node.parent
        except Exception:
            pass
        self.heard.append((event.type, chain))

    def since(self, mark):
        self.pump(0.2)
        return self.heard[mark:]


def extents(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.width > 0 and box.height > 0
    except Exception:
        return False


class FocusReader:
    """Drives one session from the keyboard and notes what a screen reader following the focus
    would miss."""

    def __init__(self, session, texts, events=None):
        self.session = session
        self.texts = texts
        self.faults = []
        self.events = events or FocusRecorder()

    def fault(self, step, what):
        self.faults.append("%s: %s" % (step, what))

    def wait(self, what, predicate, timeout=8.0):
        """Polls predicate, letting the bus deliver its events between polls; its last value."""
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value or time.monotonic() > deadline:
                return value
            self.events.pump(0.15)

    # The focus as the tree shows it

    def focus_holders(self):
        """(on screen, hidden): every node that reports the focus, as (role, name, description),
        split by whether it is showing with an area."""
        app = self.session.app
        app.clear_cache()
        on_screen, hidden = [], []
        for node in walk(app):
            try:
                if not node.getState().contains(pyatspi.STATE_FOCUSED):
                    continue
                entry = (node.getRoleName(), node.name or "", node.description or "")
            except Exception:
                continue
            (on_screen if showing(node) and extents(node) else hidden).append(entry)
        return on_screen, hidden

    def one_focus(self, step, expect=None):
        """Exactly one control on screen holds the focus, none hidden; with expect, it is the one
        for which expect((role, name, description)) holds. Returns it (or None)."""
        def settled():
            on_screen, hidden = self.focus_holders()
            if len(on_screen) == 1 and not hidden and (expect is None or expect(on_screen[0])):
                return on_screen[0]
            return None
        holder = self.wait("one focused control", settled, 6)
        if holder is None:
            on_screen, hidden = self.focus_holders()
            self.fault(step, "the focus is on %r on screen and %r hidden, not on one %scontrol"
                       % (on_screen, hidden, "expected " if expect else ""))
        return holder

    def focus_event_inside(self, step, mark, dialog_name, description=None, itself=False):
        """A focus event since mark came from a control inside the dialog named dialog_name (or,
        with itself, from that dialog); with description, the dialog carries it."""
        def inside():
            for _, chain in self.events.since(mark):
                for depth, (role, name, desc) in enumerate(chain):
                    if role == "dialog" and name == dialog_name and (depth > 0 or itself):
                        return (chain[0], desc)
            return None
        found = self.wait("a focus event inside " + dialog_name, inside, 6)
        if found is None:
            heard = [chain[0] for _, chain in self.events.since(mark)]
            self.fault(step, "no focus event came from inside the dialog %r (focus events heard: %r)"
                       % (dialog_name, heard))
            return
        if description is not None:
            dialog = find(self.session.app, ("dialog",), named(dialog_name))
            if dialog is None or (dialog.description or "") != description:
                self.fault(step, "the dialog %r is described as %r, not by its body %r"
                           % (dialog_name, dialog.description if dialog else None, description))

    # Driving

    def control(self, what, roles, predicate, timeout=20):
        return self.session.control(what, roles, predicate, timeout)

    def button(self, name, timeout=20):
        return self.control("the button " + name, ("push button", "link"), named(name), timeout)

    def key(self, *keys):
        # Without a window manager the keys go to the window under the pointer.
        frame = find(self.session.app, ("frame",), lambda n: True)
        if frame is not None:
            box = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            subprocess.run(["xdotool", "mousemove", str(box.x + 4), str(box.y + box.height - 4)], check=True)
        if keys:
            subprocess.run(["xdotool", "key"] + list(keys), check=True)

    def type(self, text):
        self.key()
        subprocess.run(["xdotool", "type", "--delay", "10", text], check=True)

    def press(self, node):
        """Moves the focus onto node and presses Return, as a keyboard user does."""
        node.queryComponent().grabFocus()
        if not self.wait("the focus on %r" % node.name, lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 5):
            raise Failure("%r does not take the focus" % node.name)
        self.key("Return")

    def mark(self):
        self.events.pump(0.3)
        return len(self.events.heard)

    def alert_named(self, text):
        return find(self.session.app, ("alert",), named(text))

    def open_section(self, entry):
        self.press(self.button(self.texts["menu"]))
        self.press(self.control("the menu entry " + entry, ("radio button",), named(entry), 10))
        self.wait("the menu closed", lambda: find(self.session.app, ("radio button",), named(self.texts["settings"])) is None, 10)
        self.session.settled(entry)


def field(text):
    """The focused control is the field named (or described) text."""
    return lambda holder: holder[1] == text or holder[2] == text


def reads(text):
    """The focused control reads text (a piece of it) with its name or description."""
    return lambda holder: text in holder[1] or text in holder[2]


def register(reader):
    texts = reader.texts
    step = "registration"
    reader.one_focus("login page", field(texts["email"]))
    reader.press(reader.button(texts["no_account"]))
    reader.one_focus(step + ", the page opened", field(texts["email"]))
    email = reader.control("the registration e-mail field", ("entry", "text"), named(texts["email"]))
    email.queryComponent().grabFocus()
    reader.type("newcomer@qumo.test")
    # Return in the e-mail field sends the code, as Return does in the other forms.
    reader.key("Return")
    if not reader.wait("the code step", lambda: find(reader.session.app, ("entry", "text"), named(texts["verification_code"])), 10):
        reader.fault(step, "Return in the e-mail field does not send the code")
        reader.press(reader.button(texts["send_verification_code"]))
    reader.one_focus(step + ", the code step", reads(texts["enter_code_sent_to"] + " newcomer@qumo.test"))
    enter_code_and_confirm(reader, step)
    rules = texts["password_requirement_letter"]
    reader.one_focus(step + ", the password step", reads(rules))

    # The mismatch waits until the confirmation is as long as the password.
    password = reader.control("the new password field", ("password text",), lambda n: n.description.startswith(texts["password"]))
    password.queryComponent().grabFocus()
    reader.type("abc1defg")
    confirmation = reader.control("the confirmation field", ("password text",), lambda n: n.description == texts["confirm_password"])
    confirmation.queryComponent().grabFocus()
    reader.type("abc1")
    reader.events.pump(1.0)
    if reader.alert_named(texts["passwords_no_match"]) is not None:
        reader.fault(step, "the mismatch is raised while the confirmation is still being typed")
    reader.type("defh")
    if not reader.wait("the mismatch alert", lambda: reader.alert_named(texts["passwords_no_match"]), 5):
        reader.fault(step, "a complete mismatched confirmation raises no alert")

    reader.press(reader.button(texts["have_account"]))
    reader.one_focus("back on the login page", field(texts["email"]))


def enter_code_and_confirm(reader, step):
    code = reader.control("the code field", ("entry", "text"), named(reader.texts["verification_code"]))
    code.queryComponent().grabFocus()
    reader.type("123456")
    confirm = reader.control("an enabled confirm button", ("push button",),
                             lambda n: n.name == reader.texts["confirm"] and n.getState().contains(pyatspi.STATE_ENABLED))
    reader.press(confirm)
    reader.control("the password step", ("password text",), lambda n: n.description.startswith(reader.texts["confirm_password"]), 10)


def reset_password(reader):
    texts = reader.texts
    step = "password reset"
    reader.press(reader.control("the forgot-password link", ("link", "push button"), named(texts["forgot_password"])))
    reader.one_focus(step + ", the page opened", field(texts["email"]))
    email = reader.control("the reset's e-mail field", ("entry", "text"), named(texts["email"]))
    email.queryComponent().grabFocus()
    reader.type(ACCOUNT[0])
    reader.press(reader.control("an enabled send button", ("push button",),
                                lambda n: n.name == texts["send_verification_code"] and n.getState().contains(pyatspi.STATE_ENABLED)))
    reader.control("the code field", ("entry", "text"), named(texts["verification_code"]), 10)
    reader.one_focus(step + ", the code step", reads(texts["enter_code_sent_to"] + " " + ACCOUNT[0]))
    enter_code_and_confirm(reader, step)
    reader.one_focus(step + ", the password step", reads(texts["password_requirement_letter"]))
    reader.control("the new password field", ("password text",),
                   lambda n: n.description.startswith(texts["new_password"])).queryComponent().grabFocus()
    reader.type("abc1defg")
    confirmation = reader.control("the confirmation field", ("password text",), lambda n: n.description == texts["confirm_password"])
    confirmation.queryComponent().grabFocus()
    reader.type("abc1defg")
    reader.press(reader.control("an enabled reset button", ("push button",),
                                lambda n: n.name == texts["reset_password"] and n.getState().contains(pyatspi.STATE_ENABLED)))
    if not reader.wait("the reset's success", lambda: find(reader.session.app, ("alert", "label", "static"), named(texts["password_reset_success"])), 10):
        reader.fault(step, "the reset's success is not shown")
    elif reader.alert_named(texts["password_reset_success"]) is None:
        reader.fault(step, "the reset's success message is no alert, as failures are")
    reader.one_focus(step + ", done", reads(texts["password_reset_success"]))
    reader.press(reader.button(texts["back_to_login"]))
    reader.one_focus("back on the login page", field(texts["email"]))


def sign_in(reader):
    texts, session = reader.texts, reader.session
    email = reader.control("the e-mail field", ("entry", "text"), named(texts["email"]))
    email.queryComponent().grabFocus()
    reader.type(ACCOUNT[0])
    reader.key("Tab")
    reader.type(ACCOUNT[1])
    mark = reader.mark()
    reader.key("Return")
    reader.control("the pop-up announcement", ("dialog",), named(session.popup_title), 30)
    step = "pop-up announcement"
    reader.focus_event_inside(step, mark, session.popup_title, session.popup_body)
    reader.one_focus(step)
    reader.key("Escape")
    reader.wait("the announcement closed", lambda: find(session.app, ("dialog",), lambda n: True) is None, 10)
    reader.one_focus(step + " closed by Escape")


def open_announcement(reader):
    texts, session = reader.texts, reader.session
    reader.open_section(texts["announcement"])
    reader.one_focus("announcements page")
    title = session.popup_title
    row = reader.control("the announcement " + title, ("push button",), named(title), 10)
    mark = reader.mark()
    reader.press(row)
    step = "an announcement's detail"
    if not reader.wait("the detail", lambda: find(session.app, ("dialog",), named(title)), 10):
        reader.fault(step, "Return on the announcement opens no dialog")
        return
    reader.focus_event_inside(step, mark, title, session.popup_body)
    reader.one_focus(step)
    reader.key("Escape")
    reader.wait("the detail closed", lambda: find(session.app, ("dialog",), lambda n: True) is None, 10)
    reader.one_focus(step + " closed", lambda holder: holder[1] == title)


def redeem(reader):
    texts, session = reader.texts, reader.session
    reader.open_section(texts["rewards"])
    option = reader.control("the reward option", ("list item", "radio button", "push button"),
                            lambda n: n.name.startswith("Monthly Pass, "), 10)
    click(option)
    step = "redeem drawer"
    mark = reader.mark()
    reader.press(reader.button(texts["redeem"], 10))
    drawer = reader.control("the redemption drawer", ("dialog",), lambda n: find(n, ("push button",), named(texts["redeem"])), 10)
    reader.focus_event_inside(step, mark, drawer.name)
    reader.one_focus(step)
    reader.key("Escape")
    reader.wait("the drawer closed", lambda: find(session.app, ("dialog",), lambda n: True) is None, 10)
    reader.one_focus(step + " closed")

    # Once more, to the end: the success comes as an alert, as a failure would.
    reader.press(reader.button(texts["redeem"], 10))
    drawer = reader.control("the redemption drawer", ("dialog",), lambda n: find(n, ("push button",), named(texts["redeem"])), 10)
    reader.press(find(drawer, ("push button",), named(texts["redeem"])))
    if not reader.wait("the redemption's success", lambda: find(session.app, ("alert", "label", "static"),
                                                                 named(texts["reward_redeem_success_title"])), 15):
        reader.fault("redemption", "no success is shown")
    elif reader.alert_named(texts["reward_redeem_success_title"]) is None:
        reader.fault("redemption", "the success %r is no alert, as failures are" % texts["reward_redeem_success_title"])
    reader.one_focus("redemption done")


def buy(reader):
    texts, session = reader.texts, reader.session
    reader.open_section(texts["store"])
    plan = reader.control("the three-month plan", ("radio button", "push button"), lambda n: n.name.startswith("3 Months, "))
    terms = "Non-Refundable Policy Acknowledgement"
    mark = reader.mark()
    click(plan)
    reader.control("the no-refund terms", ("dialog",), named(terms), 10)
    reader.focus_event_inside("no-refund terms", mark, terms)
    reader.one_focus("no-refund terms")
    mark = reader.mark()
    reader.press(reader.button("I Acknowledge and Agree to These Terms", 10))
    purchase = reader.control("an enabled purchase button", ("push button",),
                              lambda n: n.name == texts["purchase"] and n.getState().contains(pyatspi.STATE_ENABLED), 15)
    drawer = reader.control("the checkout drawer", ("dialog",), lambda n: find(n, ("push button",), named(texts["purchase"])), 10)
    step = "checkout drawer"
    reader.focus_event_inside(step, mark, drawer.name)
    reader.one_focus(step)

    mark = reader.mark()
    reader.press(purchase)
    step = "payment overlay"
    title = texts["payment_processing_title"]
    if not reader.wait("the payment overlay", lambda: find(session.app, ("dialog",), named(title))
                       or find(session.app, ("dialog",), named(texts["payment_success_title"])), 15):
        reader.fault(step, "no dialog named %r comes up while the payment runs" % title)
    else:
        reader.focus_event_inside(step, mark, title, itself=True)
        reader.one_focus(step)
    paid = texts["payment_success_title"]
    if not reader.wait("the paid state", lambda: find(session.app, ("dialog", "panel"), named(paid)), 25):
        reader.fault(step, "the payment's outcome %r is no dialog" % paid)
        return
    reader.one_focus(step + ", paid", lambda holder: holder[1] == texts["ok"])
    reader.key("Return")
    reader.wait("the overlay closed", lambda: find(session.app, ("dialog", "panel"), named(paid)) is None, 10)
    reader.one_focus(step + " closed by OK")


def close_choice(reader):
    texts, session = reader.texts, reader.session
    step = "close-choice dialog"
    mark = reader.mark()
    request_close(session.client.pid)
    title = texts["close_behavior"]
    if not reader.wait("the close choice", lambda: find(session.app, ("dialog",), named(title)), 10):
        reader.fault(step, "closing the window opens no dialog named %r" % title)
        return
    reader.focus_event_inside(step, mark, title)
    reader.one_focus(step)
    reader.key("Escape")
    reader.wait("the close choice gone", lambda: find(session.app, ("dialog",), named(title)) is None, 10)
    reader.one_focus(step + " dismissed")


def version_blocker(reader):
    texts = reader.texts
    step = "version blocker"
    mark = 0
    title = texts["update_required_title"]
    reader.control("the blocker", ("dialog",), named(title), 30)
    reader.focus_event_inside(step, mark, title, texts["update_required_message"])
    reader.one_focus(step)


def run(start_session):
    source = source_dir()
    texts = english_texts(source)
    scenario = sample_scenario(source)
    routes = scenario["routes"]
    popup = [a for a in routes["GET /v1/public/announcement/list"]["json"]["data"]["announcements"] if a.get("popup")][0]

    # The close-choice dialog is asked only where the window can go to a system tray, which the
    # client looks for as it starts.
    trayer = shutil.which("trayer")
    tray = None
    if trayer:
        tray = subprocess.Popen([trayer, "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        time.sleep(1.0)
    try:
        faults = follow_the_sample_account(start_session, texts, scenario, popup, trayer is not None)
    finally:
        if tray is not None:
            tray.terminate()
            tray.wait(5)

    blocking = json.loads(json.dumps(scenario))
    blocking["routes"]["GET /version.json"]["json"]["min_version"] = UNSUPPORTED_VERSION
    blocking["routes"]["GET /version.json"]["json"]["latest_version"] = "9.1.0"
    # The blocker comes up with the window: what it sends is heard from the start.
    events = FocusRecorder()
    blocked = start_session(NO_SYSTEM_PROXY, scenario=blocking, folder="blocked")
    blocked_reader = FocusReader(blocked, texts, events)
    version_blocker(blocked_reader)
    blocked_reader.events.stop()

    faults += blocked_reader.faults
    if faults:
        raise Failure("a screen reader following the focus misses %d thing(s):\n  " % len(faults) + "\n  ".join(faults))
    print("followed the focus through registration, reset, sign-in, the announcements, the redeem and checkout"
          " drawers, the payment overlay, the close choice and the version blocker")


def follow_the_sample_account(start_session, texts, scenario, popup, with_tray):
    session = start_session(NO_SYSTEM_PROXY)
    session.popup_title, session.popup_body = popup["title"], popup["content"]
    reader = FocusReader(session, texts)
    session.settled("the login view")
    register(reader)
    reset_password(reader)
    sign_in(reader)
    open_announcement(reader)
    redeem(reader)
    buy(reader)
    if with_tray:
        close_choice(reader)
    else:
        reader.fault("close-choice dialog", "no tray host (trayer) to ask it with")
    reader.events.stop()
    session.processes.stop(session.client)
    session.processes.stop_all()
    return reader.faults


if __name__ == "__main__":
    sys.exit(main("e2e_screenreader_focus", run))
