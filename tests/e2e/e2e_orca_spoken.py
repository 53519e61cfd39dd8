#!/usr/bin/env python3
"""Whole-program runs heard through Orca: what a sighted user sees change is said, and the focus
lands where a screen reader names it. The real client against the development panel
(atspi_session.py), Orca on the run's buses with a silent speech output (orca_speech.py), the
client worked from the keyboard (a control is reached as Tab would reach it, then Return or Space),
and what Orca says read from its debug log. One run per argument:

signin   the e-mail rule error and "Invalid email or password" said while the focus stays in the
         form; after a sign-in without a pop-up announcement the home page's first control is
         focused and said; registration: "Passwords do not match" said, and after Create Account
         (and its pop-up announcement) the home page's first control focused and said.
home     connecting, connected with the route, disconnecting and disconnected said; each side-menu
         section's name said as it opens; "Redeemed"; "Payment successful", its OK focused with a
         position and size, and the store's name after the OK; the no-browser notice of the
         website page with an xdg-open that fails, and the focus back on
         its button when the notice closes.
fault    a connect that the engine refuses (QUMO_ENGINE_FAULTS) is said to have failed.
blocker  a version the panel no longer supports: as the window gets the focus, the version
         blocker is said by its title and message, and the control in it that holds the focus.

In every run, nothing Orca says holds three characters of a password typed into a masked field,
spoken or spelt out key by key (OrcaSpeech.stop): each is typed at once after the focus lands
on its field, the registration's straight after the code step, faster than anyone types.

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_orca_spoken.py MODE
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi or Orca is missing.
"""

import json
import os
import re
import subprocess
import sys
import time

import pyatspi

from atspi_session import ACCOUNT, Failure, find, focused, main, named, source_dir, text_of, wait_for
from e2e_screenreader import NO_SYSTEM_PROXY, UNSUPPORTED_VERSION, english_texts, sample_scenario
from orca_speech import OrcaSpeech, orca_installed, session_words

# Refused by the panel's login route below; any other password signs in.
WRONG_PASSWORD = "not-the-sample-password"


def said(text):
    """An utterance that holds text."""
    return re.escape(text)


class Listener:
    """One session driven from the keyboard with Orca listening."""

    def __init__(self, session, texts):
        self.session, self.texts = session, texts
        self.faults = []
        self.orca = OrcaSpeech(session.work, session.processes)
        self.orca.known_text(*session_words(session, texts))
        self.orca.start()
        self.orca.focus_window(session.client.pid)

    def key(self, *keys):
        subprocess.run(["xdotool", "key"] + list(keys), check=True)

    def type(self, text):
        """Types text into a plain field at a fast typist's pace: it may be heard."""
        self.orca.typed_text(text)
        subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)

    def type_secret(self, text):
        """Types text into a masked field, at once and at three times a fast typist's pace: no
        piece of it may be heard, here or anywhere in the run."""
        self.orca.secret(text)
        subprocess.run(["xdotool", "type", "--delay", "10", text], check=True)

    def tab_and_type_secret(self, text):
        """Tab, and text typed at once after it into the masked field it reaches, as one stream
        at a fast typist's pace, about 16 keys a second (a key that comes within a few tens of
        milliseconds of the Tab on a loaded machine reaches Orca before the focus event of any
        application)."""
        self.orca.secret(text)
        subprocess.run(["xdotool", "type", "--delay", "60", "\t" + text], check=True)

    def caught_up(self, quiet=0.5, timeout=20.0):
        """Waits until Orca has worked through what it was sent (its log stands still). Typed
        text floods its queue with caret moves, and in a flood it drops what is not about the
        focused control: a person types slower than xdotool."""
        deadline = time.monotonic() + timeout
        size, since = -1, time.monotonic()
        while time.monotonic() < deadline:
            now = len(self.orca.log_text())
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.05)

    def control(self, what, roles, predicate, timeout=20):
        return self.session.control(what, roles, predicate, timeout)

    def button(self, name, timeout=20):
        return self.control("the button " + name, ("push button", "toggle button", "link"), named(name), timeout)

    def reach(self, node):
        """The focus on node, as Tab would put it there."""
        node.queryComponent().grabFocus()
        wait_for("the focus on %r" % node.name, lambda: focused(node), 5)

    def press(self, node, key="Return"):
        self.reach(node)
        self.key(key)

    def hears(self, what, pattern, mark, timeout=15):
        """Waits until Orca says what (pattern) after mark; notes a fault where it does not, and
        the run goes on, so one run shows every fault."""
        try:
            return self.orca.wait_spoken(what, pattern, mark, timeout)
        except Failure as error:
            self.faults.append(str(error))
            # What Orca made of the notifications and focus events it got.
            heard = [line for line in self.orca.log_text().splitlines()
                     if "state-changed:showing" in line or "state-changed:focused" in line or "Ignoring" in line]
            print("Orca's events, last ones:\n" + "\n".join(line[:300] for line in heard[-40:]), file=sys.stderr)
            return None

    def fault(self, what):
        self.faults.append(what)

    def finish(self):
        """Stops Orca; returns every fault noted (and prints them, should a later step fail),
        a secret heard anywhere in the run among them."""
        try:
            self.orca.stop()
        except Failure as error:
            self.faults.append(str(error))
        for fault in self.faults:
            print("not said: " + fault.splitlines()[0], file=sys.stderr)
        return self.faults

    def focused_nodes(self):
        self.session.app.clear_cache()
        found = []
        stack = [self.session.app]
        while stack:
            node = stack.pop()
            try:
                if node.getState().contains(pyatspi.STATE_FOCUSED):
                    found.append(node)
                stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
            except Exception:
                continue
        return found

    def open_section(self, entry):
        """Opens a section from the side menu by the keyboard; returns the mark before the choice."""
        self.press(self.button(self.texts["menu"]))
        item = self.control("the menu entry " + entry, ("radio button",), named(entry), 10)
        self.reach(item)
        mark = self.orca.mark()
        self.key("Return")
        return mark

    def expect_page(self, entry, heading, status=None):
        """Chooses a section; Orca says its heading (and status)."""
        mark = self.open_section(entry)
        self.hears("the page's name after choosing %s" % entry, r"^%s heading" % re.escape(heading), mark)
        if status:
            self.hears("the status of the page %s" % entry, said(status), mark)
        self.session.settled(entry)


def fail_on(faults):
    if faults:
        raise Failure("%d thing(s) not said as they should be:\n  " % len(faults) + "\n  ".join(faults))


def login_scenario(source, popup):
    """The sample scenario whose login refuses WRONG_PASSWORD, with or without its pop-up announcement."""
    scenario = sample_scenario(source)
    routes = scenario["routes"]
    login = routes["POST /v1/auth/login"]
    login["cases"] = [{"body": {"password": WRONG_PASSWORD},
                       "json": {"code": 400, "msg": "invalid email or password", "data": None}}]
    if not popup:
        for announcement in routes["GET /v1/public/announcement/list"]["json"]["data"]["announcements"]:
            announcement["popup"] = False
    return scenario


def expect_home_first_control(listener, mark, step):
    """After a sign-in the focus is on a control of the home page (not on a hidden field of the
    sign-in page), and Orca says it."""
    texts = listener.texts
    wait_for(step + ": the home page's heading",
             lambda: find(listener.session.app, ("heading",), named(texts["connect"])), 20)

    def holder():
        nodes = [n for n in listener.focused_nodes() if n.getRoleName() != "frame"]
        return nodes[0] if len(nodes) == 1 and nodes[0].name else None
    try:
        control = wait_for(step + ": one named control focused", holder, 15)
    except Failure as error:
        listener.fault(str(error))
        return
    if control.getRoleName() == "password text" or control.name in (texts["email"], texts["create_account"]):
        listener.fault("%s: the focus stays on the sign-in page's %r" % (step, control.name))
        return
    listener.hears(step + ": the focused home control", r"^%s\b" % re.escape(control.name), mark)


def sign_in_errors_and_focus(start_session, texts, source):
    session = start_session(NO_SYSTEM_PROXY, scenario=login_scenario(source, popup=False))
    session.settled("the login view")
    listener = Listener(session, texts)
    email = listener.control("the e-mail field", ("entry", "text"), named(texts["email"]))
    password = listener.control("the password field", ("password text",), lambda n: n.description == texts["password"])

    # The e-mail rule, said as it appears; the focus stays in the password field.
    listener.reach(email)
    listener.type("not-an-address")
    listener.reach(password)
    listener.type_secret(ACCOUNT[1])
    listener.caught_up()
    mark = listener.orca.mark()
    listener.key("Return")
    listener.hears("the e-mail rule error", said(texts["error_invalid_email"]), mark)
    if not focused(password):
        listener.fault("the e-mail rule error took the focus from the password field")

    # A refused password.
    listener.reach(email)
    listener.key("End")
    listener.key(*["BackSpace"] * len("not-an-address"))
    listener.type(ACCOUNT[0])
    wait_for("the typed e-mail", lambda: text_of(email) == ACCOUNT[0], 5)
    listener.reach(password)
    listener.key("ctrl+a", "BackSpace")
    listener.type_secret(WRONG_PASSWORD)
    listener.caught_up()
    mark = listener.orca.mark()
    listener.key("Return")
    listener.hears("the refused sign-in", said(texts["error_invalid_credentials"]), mark)
    if not focused(password):
        listener.fault("the sign-in error took the focus from the password field")

    # Signed in, no pop-up announcement: the home page's first control.
    listener.key("ctrl+a", "BackSpace")
    listener.type_secret(ACCOUNT[1])
    listener.caught_up()
    mark = listener.orca.mark()
    listener.key("Return")
    expect_home_first_control(listener, mark, "signed in")
    session.processes.stop(session.client)
    return listener.finish()


def create_account(start_session, texts, source):
    session = start_session(NO_SYSTEM_PROXY, scenario=login_scenario(source, popup=False), folder="register")
    session.settled("the login view")
    listener = Listener(session, texts)
    listener.press(listener.button(texts["no_account"]))
    email = listener.control("the registration e-mail field", ("entry", "text"), named(texts["email"]))
    listener.reach(email)
    listener.type("newcomer@qumo.test")
    wait_for("the typed e-mail", lambda: text_of(email) == "newcomer@qumo.test", 5)
    # Return in the e-mail field sends the code.
    listener.key("Return")
    code = listener.control("the code field", ("entry", "text"), named(texts["verification_code"]), 15)
    listener.reach(code)
    listener.type("123456")
    listener.press(listener.control("an enabled confirm button", ("push button",),
                                    lambda n: n.name == texts["confirm"] and n.getState().contains(pyatspi.STATE_ENABLED)))
    new_password = listener.control("the new password field", ("password text",),
                                    lambda n: n.description.startswith(texts["password"]), 15)
    confirmation = listener.control("the confirmation field", ("password text",),
                                    lambda n: n.description == texts["confirm_password"])
    listener.reach(new_password)
    listener.type_secret("abc1defg")
    wait_for("the typed password", lambda: new_password.queryText().characterCount == 8, 5)
    listener.reach(confirmation)
    listener.type_secret("abc1def")
    wait_for("the typed confirmation", lambda: confirmation.queryText().characterCount == 7, 5)
    listener.caught_up()
    mark = listener.orca.mark()
    listener.type_secret("h")
    listener.hears("the mismatch", said(texts["passwords_no_match"]), mark)
    if not focused(confirmation):
        listener.fault("the mismatch took the focus from the confirmation field")
    listener.key("BackSpace")
    listener.type_secret("g")
    create = listener.control("an enabled Create Account button", ("push button",),
                              lambda n: n.name == texts["create_account"] and n.getState().contains(pyatspi.STATE_ENABLED))
    listener.reach(create)
    listener.caught_up()
    mark = listener.orca.mark()
    listener.key("Return")
    expect_home_first_control(listener, mark, "after Create Account")
    return listener.finish()


def run_signin(start_session, texts, source):
    fail_on(sign_in_errors_and_focus(start_session, texts, source) + create_account(start_session, texts, source))
    print("Orca said the sign-in errors, the mismatch and the home page's first control after sign-in and Create Account")


def signed_in(start_session, texts, source, popup=False):
    """A session signed in from the keyboard; with popup, its pop-up announcement closed with
    Escape, after which the home page's first control holds the focus and is said."""
    session = start_session(NO_SYSTEM_PROXY, scenario=login_scenario(source, popup=popup))
    session.settled("the login view")
    listener = Listener(session, texts)
    email = listener.control("the e-mail field", ("entry", "text"), named(texts["email"]))
    listener.reach(email)
    listener.type(ACCOUNT[0])
    listener.tab_and_type_secret(ACCOUNT[1])
    listener.caught_up()
    listener.key("Return")
    if popup:
        listener.control("the pop-up announcement", ("dialog",), lambda n: True, 30)
        listener.caught_up()
        mark = listener.orca.mark()
        listener.key("Escape")
        wait_for("the announcement closed", lambda: find(session.app, ("dialog",), lambda n: True) is None, 10)
        expect_home_first_control(listener, mark, "signed in, the pop-up announcement closed")
    wait_for("the home page", lambda: find(session.app, ("heading",), named(texts["connect"])), 30)
    session.settled("the home page")
    return session, listener


def power_button(listener):
    texts = listener.texts
    return listener.control("the connect control", ("toggle button", "push button"),
                            lambda n: n.name == texts["tap_connect"], 30)


def run_home(start_session, texts, source):
    # The engine takes a while to be ready and to stop, so "Connecting..." and "Disconnecting..."
    # show long enough to be seen.
    os.environ["QUMO_ENGINE_FAULTS"] = json.dumps({"ready_delay_ms": 1500, "stopping_polls": 6})
    session, listener = signed_in(start_session, texts, source, popup=True)

    # Connect and disconnect with Space on the connect control.
    power = power_button(listener)
    listener.reach(power)
    mark = listener.orca.mark()
    listener.key("space")
    listener.hears("connecting", said(texts["connecting_status"]), mark)
    connected = texts["connected_status_with_route"].replace("%1", "")
    listener.hears("connected with its route", r"%s\S" % re.escape(connected), mark, 30)
    mark = listener.orca.mark()
    listener.key("space")
    listener.hears("disconnecting", said(texts["disconnecting_status"]), mark)
    listener.hears("disconnected", said(texts["tap_connect"]), mark, 30)

    # Every section names itself as it opens.
    # The support page has nothing to Tab to without a chat service: its status is said too.
    for entry, status in (("store", None), ("tickets", "support_chat_unavailable"), ("official_site_nav", None),
                          ("announcement", None), ("rewards", None), ("settings", None), ("connect", None)):
        listener.expect_page(texts[entry], texts[entry], texts[status] if status else None)

    # A redemption's success.
    listener.expect_page(texts["rewards"], texts["rewards"])
    option = listener.control("the reward option", ("radio button", "list item", "push button"),
                              lambda n: n.name.startswith("Monthly Pass, "), 10)
    listener.press(option, "space")
    listener.press(listener.button(texts["redeem"], 10))
    drawer = listener.control("the redemption drawer", ("dialog",),
                              lambda n: find(n, ("push button",), named(texts["redeem"])), 10)
    mark = listener.orca.mark()
    listener.press(find(drawer, ("push button",), named(texts["redeem"])))
    listener.hears("the redemption's success", said(texts["reward_redeem_success_title"]), mark, 20)

    # A purchase's success, and the store's name after its OK.
    listener.expect_page(texts["store"], texts["store"])
    plan = listener.control("the three-month plan", ("radio button", "push button"), lambda n: n.name.startswith("3 Months, "))
    listener.press(plan, "space")
    listener.press(listener.button("I Acknowledge and Agree to These Terms", 10))
    purchase = listener.control("an enabled purchase button", ("push button",),
                                lambda n: n.name == texts["purchase"] and n.getState().contains(pyatspi.STATE_ENABLED), 15)
    mark = listener.orca.mark()
    listener.press(purchase)
    listener.hears("the payment's success", said(texts["payment_success_title"]), mark, 40)
    ok = listener.control("the OK button", ("push button",), named(texts["ok"]), 10)
    wait_for("the focus on OK", lambda: focused(ok), 10)
    # A magnifier follows the focus to it by its position.
    try:
        extents = ok.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if extents.width <= 0 or extents.height <= 0:
            listener.fault("the payment overlay's OK has no size on the bus: %r" % (extents,))
    except NotImplementedError:
        listener.fault("the payment overlay's OK has no position on the bus")
    mark = listener.orca.mark()
    listener.key("Return")
    listener.hears("the store's name after OK", r"^%s heading" % re.escape(texts["store"]), mark)

    # No browser takes the website's link.
    with open(session.work + "/bin/xdg-open", "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\nexit 3\n")
    listener.expect_page(texts["official_site_nav"], texts["official_site_nav"])
    website = listener.button(texts["official_site_open"], 10)
    mark = listener.orca.mark()
    listener.press(website)
    # The window's notice is a dialog over the page: said by its title and message as it takes
    # the focus; Escape closes it and hands the focus back to the button.
    listener.hears("the no-browser notice", r"^%s dialog %s" % (re.escape(texts["link_not_opened_title"]),
                                                              re.escape(texts["link_no_browser"])), mark, 20)
    mark = listener.orca.mark()
    listener.key("Escape")
    listener.hears("the website button again", r"^%s push button" % re.escape(texts["official_site_open"]), mark)
    if not focused(website):
        listener.fault("closing the no-browser notice did not give the focus back to the website button")
    fail_on(listener.finish())
    print("Orca said the connection's states, every section, the redemption, the payment and the no-browser notice")


def run_fault(start_session, texts, source):
    os.environ["QUMO_ENGINE_FAULTS"] = json.dumps({"start": "error:refused by the test"})
    session, listener = signed_in(start_session, texts, source)
    power = power_button(listener)
    listener.reach(power)
    mark = listener.orca.mark()
    listener.key("space")
    listener.hears("the failed connect", said(texts["vpn_connection_failed_title"]), mark, 30)
    fail_on(listener.finish())
    print("Orca said the failed connect")


def run_blocker(start_session, texts, source):
    blocking = sample_scenario(source)
    version = blocking["routes"]["GET /version.json"]["json"]
    version["min_version"], version["latest_version"] = UNSUPPORTED_VERSION, "9.1.0"
    session = start_session(NO_SYSTEM_PROXY, scenario=blocking)
    title = texts["update_required_title"]
    session.control("the version blocker", ("dialog",), named(title), 30)
    session.settled("the version blocker")
    # Orca comes up, then the user switches to the window: what it says of the window is all
    # a blind user learns of why nothing else can be done.
    orca = OrcaSpeech(session.work, session.processes)
    orca.known_text(*session_words(session, texts))
    orca.start()
    mark = orca.mark()
    faults = []
    try:
        orca.focus_window(session.client.pid)
        said = " ".join(orca.spoken_since(mark))
        if not re.search(r"%s dialog %s" % (re.escape(title), re.escape(texts["update_required_message"])), said):
            faults.append("the version blocker's title and message as the window got the focus; it said %r" % said)
        holder = find(session.app, ("push button",), lambda n: n.getState().contains(pyatspi.STATE_FOCUSED))
        if holder is None:
            faults.append("a control of the version blocker focused")
        elif not re.search(r"%s push button" % re.escape(holder.name), said):
            faults.append("the blocker's focused control %r as the window got the focus; it said %r" % (holder.name, said))
    finally:
        orca.stop()
    fail_on(faults)
    print("Orca said the version blocker, its message and its focused control as the window got the focus")


def run(start_session):
    if not orca_installed():
        print("SKIP: Orca is not installed")
        sys.exit(77)
    source = source_dir()
    texts = english_texts(source)
    mode = sys.argv[1] if len(sys.argv) > 1 else "signin"
    {"signin": run_signin, "home": run_home, "fault": run_fault,
     "blocker": run_blocker}[mode](start_session, texts, source)


if __name__ == "__main__":
    sys.exit(main("e2e_orca_spoken", run))
