#!/usr/bin/env python3
"""Whole-program run read as a screen reader reads it, over the accessibility bus.

The real client against the development panel (atspi_session.py), page by page: the texts each
page shows must be on the bus as static text or headings named by what they show (the login
page, the home card, rewards, settings, the store, the version blocker, the home page after a
failed fetch), the password rules of the registration page must say whether the typed password
meets them and a mismatched confirmation must raise an alert, the chosen options of
the settings page must say that they are chosen, locked menu entries that they are disabled, the
pop-up announcement must carry its title and report the focus on the one control inside it that
has it, the password field must give only its mask while the password is masked (its text and every
event a listener on the bus hears while it is typed) and its text once shown, and a side-menu entry must open with Return. Every fault found is listed at
the end, so one run shows them all.

The expected texts come from the English table of qml/translations/english.js and from the panel's
sample scenario, so the test follows a changed wording without edits.

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_screenreader.py
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi is missing.
"""

import json
import os
import re
import subprocess
import sys
import time

from atspi_session import (ACCOUNT, Failure, click, find, focused, main, named, showing, source_dir, type_into,
                           wait_for, walk)
import pyatspi

NO_SYSTEM_PROXY = {
    "mode": "none", "autoconfig-url": "", "ignore-hosts": [],
    "http": {"host": "", "port": 0}, "https": {"host": "", "port": 0}, "socks": {"host": "", "port": 0},
}
# What a screen reader reads out as text of the page.
READABLE = ("static", "label", "heading", "paragraph")
# A version document that this build no longer satisfies.
UNSUPPORTED_VERSION = "9.0.0"


def english_texts(source):
    """The English table of the interface's texts: key -> text."""
    with open(os.path.join(source, "qml/translations/english.js"), encoding="utf-8") as f:
        script = f.read()
    table = script[script.index("var texts = ({"):]
    table = table[:table.index("\n})")]
    texts = {}
    for key, value in re.findall(r'^\s+(\w+): ("(?:[^"\\]|\\.)*"),?$', table, re.MULTILINE):
        texts[key] = json.loads(value)
    return texts


def pattern_of(template):
    """A regular expression for a text made from a template with %1, %2... placeholders."""
    parts = re.split(r"%\d", template)
    return "^" + ".+".join(re.escape(part) for part in parts) + "$"


class EventRecorder:
    """Every event of the kinds that carry or announce text that the client raises while it
    records, as any listener on the session bus hears them."""

    KINDS = ("object:text-changed", "object:property-change", "object:text-caret-moved",
             "object:text-selection-changed", "object:value-changed")

    def __init__(self):
        self.heard = []
        pyatspi.Registry.registerEventListener(self._hear, *self.KINDS)

    def _hear(self, event):
        try:
            role, name, description = event.source.getRoleName(), event.source.name or "", event.source.description or ""
        except Exception:
            role, name, description = "", "", ""
        data = event.any_data if isinstance(event.any_data, str) else ""
        self.heard.append((event.type, role, data, name, description))

    def pump(self, seconds):
        """Lets the bus deliver what was raised so far, for seconds."""
        from gi.repository import GLib
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.pending():
                context.iteration(False)
            time.sleep(0.02)

    def stop(self):
        pyatspi.Registry.deregisterEventListener(self._hear, *self.KINDS)

    def leaks(self, secret, known, mask):
        """What the recorded events gave away of secret: a text change of the password field
        that is not made of mask characters, or any piece of three or more characters of secret
        in an event's text, the texts of its source or all inserted texts run together, other
        than pieces of the texts known beforehand (a field's own label). Never the secret itself."""
        pieces = {secret[i:j] for i in range(len(secret)) for j in range(i + 3, len(secret) + 1)}
        pieces = {piece for piece in pieces if piece not in known}
        found = []
        if not self.heard:
            found.append("no text event reached the bus listener")
        inserted = "".join(data for kind, _, data, _, _ in self.heard if kind.startswith("object:text-changed:insert"))
        if any(piece in inserted for piece in pieces):
            found.append("the inserted texts of the events run together spell out the typed password")
        for kind, role, data, name, description in self.heard:
            if role == "password text" and kind.startswith("object:text-changed") and set(data) - mask:
                found.append("%s of the password field carries %d typed character(s), not the mask"
                             % (kind, len(set(data) - mask)))
            for what, text in (("its data", data), ("its source's name", name), ("its source's description", description)):
                if any(piece in text for piece in pieces):
                    found.append("%s carries part of the typed password in %s" % (kind, what))
        return sorted(set(found))


def states_of(node):
    node.clear_cache()
    return node.getState()


class Reader:
    """Reads the showing page of a session and notes what a screen reader would miss."""

    def __init__(self, session, texts):
        self.session = session
        self.texts = texts
        self.faults = []

    def fault(self, page, what):
        self.faults.append("%s: %s" % (page, what))

    def readable(self):
        """(role, name, description) of every node of the window on screen."""
        app = self.session.app
        app.clear_cache()
        found = []
        for node in walk(app):
            try:
                if showing(node):
                    found.append((node.getRoleName(), node.name or "", node.description or ""))
            except Exception:
                continue
        return found

    def focused_nodes(self):
        """(role, name) of every showing node that reports the keyboard focus."""
        self.session.app.clear_cache()
        found = []
        for node in walk(self.session.app):
            try:
                if showing(node) and states_of(node).contains(pyatspi.STATE_FOCUSED):
                    found.append((node.getRoleName(), node.name or ""))
            except Exception:
                continue
        return found

    def scroll(self, clicks):
        """Turns the mouse wheel over the page: down for clicks > 0, up for clicks < 0."""
        frame = find(self.session.app, ("frame",), lambda n: True)
        box = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # Without --sync: the pointer is often there already, and --sync would wait for a move.
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height * 2 // 3),
                        "click", "--repeat", str(abs(clicks)), "--delay", "20", "5" if clicks > 0 else "4"], check=True)

    def seek(self, what, predicate, scroll, timeout):
        """Waits until predicate() holds; with scroll, from the top of the page down, a wheel
        turn at a time, as a person scrolls to what is out of view."""
        if scroll:
            self.scroll(-40)

        def look():
            if predicate():
                return True
            if scroll:
                self.scroll(2)
            return False
        return wait_for(what, look, timeout, 0.2)

    def expect_text(self, page, text=None, pattern=None, roles=READABLE, timeout=8, scroll=False):
        """A showing text node named text (or matching pattern); notes a fault when there is none."""
        match = (lambda name: name == text) if pattern is None else (lambda name: re.search(pattern, name))
        try:
            self.seek("the text %r" % (text or pattern),
                      lambda: any(role in roles and match(name) for role, name, _ in self.readable()), scroll, timeout)
        except Failure:
            self.fault(page, "no %s reads %r" % ("/".join(roles), text or pattern))

    def expect_said(self, page, text, timeout=8):
        """The text is on the bus either as a text of the page or as the description of a control."""
        try:
            self.seek("the text or description %r" % text,
                      lambda: any(name == text and role in READABLE or description == text
                                  for role, name, description in self.readable()), True, timeout)
        except Failure:
            self.fault(page, "%r is neither a text nor a control's description" % text)

    def scrolled_to(self, roles, predicate, timeout=8):
        """The first visible node of one of roles for which predicate holds, scrolled into view;
        None when there is none."""
        def look():
            return find(self.session.app, roles, predicate)
        try:
            self.seek("a node", look, True, timeout)
        except Failure:
            return None
        return look()

    def control(self, what, roles, predicate, timeout=20):
        return self.session.control(what, roles, predicate, timeout)

    def button(self, name, timeout=20):
        return self.control("the button " + name, ("push button",), named(name), timeout)

    def menu_closed(self):
        return find(self.session.app, ("radio button",), named(self.texts["settings"])) is None

    def open_menu(self):
        click(self.button(self.texts["menu"]))
        return self.control("the settings entry", ("radio button",), named(self.texts["settings"]), 10)

    def open_section(self, entry):
        self.open_menu()
        click(self.control("the menu entry " + entry, ("radio button",), named(entry), 10))
        wait_for("the menu closed", self.menu_closed, 10)
        self.session.settled(entry)


def read_the_login_page(reader):
    texts, session = reader.texts, reader.session
    page = "login page"
    session.settled("the login view")
    reader.expect_text(page, texts["login"], roles=("heading",))
    reader.expect_text(page, texts["login_network_notice"])

    # Signed out, Store and Announcement are locked: greyed on screen, disabled on the bus.
    reader.open_menu()
    for entry in (texts["store"], texts["announcement"]):
        node = find(session.app, ("radio button",), named(entry))
        if node is None:
            reader.fault(page, "the locked menu entry %r is not on the bus" % entry)
        elif states_of(node).contains(pyatspi.STATE_ENABLED):
            reader.fault(page, "the locked menu entry %r reports itself enabled" % entry)
    click(reader.button(texts["please_login"], 10))
    wait_for("the menu closed", reader.menu_closed, 10)
    read_the_registration_page(reader)

    # The typed password stays behind its mask: the field's text reads as the mask only, and
    # what the field tells every listener on the bus while it is typed carries the mask only too.
    password = reader.control("the password field", ("password text",), lambda n: n.description == texts["password"])
    known = (password.name or "") + "\n" + (password.description or "")
    listener = EventRecorder()
    type_into(password, ACCOUNT[1])
    wait_for("the typed password", lambda: password.queryText().characterCount == len(ACCOUNT[1]), 5)
    listener.pump(1.0)
    listener.stop()
    shown = password.queryText().getText(0, -1)
    if ACCOUNT[1] in shown or len(set(shown)) != 1 or len(shown) != len(ACCOUNT[1]) or shown.isalnum():
        reader.fault(page, "the masked password field's text reads %s, not its mask"
                     % ("the typed password" if ACCOUNT[1] in shown else repr(shown)))
    for leak in listener.leaks(ACCOUNT[1], known, set(shown)):
        reader.fault(page, "while masked, " + leak)

    # With the eye open the field shows the password on screen, and reads as it is shown.
    click(reader.button(texts["show_password"], 5))
    try:
        wait_for("the shown password", lambda: password.queryText().getText(0, -1) == ACCOUNT[1], 5)
    except Failure:
        reader.fault(page, "the shown password field does not read the text it shows")
    click(reader.button(texts["hide_password"], 5))
    wait_for("the password masked again", lambda: ACCOUNT[1] not in password.queryText().getText(0, -1), 5)


def enabled_button(reader, name):
    return reader.control("an enabled button " + name, ("push button",),
                          lambda n: n.name == name and states_of(n).contains(pyatspi.STATE_ENABLED))


def read_the_registration_page(reader):
    """From the login page to the password step of a registration and back: the resend link
    reads its countdown, each password rule says whether the typed password meets it, and a
    confirmation that differs raises the mismatch as an alert."""
    texts, session = reader.texts, reader.session
    page = "registration page"
    click(reader.button(texts["no_account"]))
    type_into(reader.control("the registration e-mail field", ("entry", "text"), named(texts["email"])),
              "newcomer@qumo.test")
    click(enabled_button(reader, texts["send_verification_code"]))
    code = reader.control("the code field", ("entry", "text"), named(texts["verification_code"]))
    reader.expect_text(page, pattern=pattern_of(texts["resend_in"]), roles=("link",))
    type_into(code, "123456")
    click(enabled_button(reader, texts["confirm"]))
    password = reader.control("the new password field", ("password text",),
                              lambda n: n.description.startswith(texts["password"]))

    rules = (texts["password_requirement_length"].replace("%1", "8").replace("%2", "64"),
             texts["password_requirement_letter"], texts["password_requirement_number"])
    met, unmet = texts["password_requirement_met"], texts["password_requirement_unmet"]

    def said():
        node_of = {name: description for role, name, description in reader.readable() if role in READABLE}
        return tuple(node_of.get(rule) for rule in rules)

    def expect_rules(typed, expected):
        try:
            wait_for("the rules read %r" % (expected,), lambda: said() == expected, 5, 0.2)
        except Failure:
            reader.fault(page, "with %s typed the password rules %r read %r, not %r" % (typed, rules, said(), expected))

    expect_rules("nothing", (unmet, unmet, unmet))
    type_into(password, "abc1")
    expect_rules("four characters with a digit", (unmet, met, met))
    type_into(password, "defg")
    expect_rules("eight characters with a digit", (met, met, met))
    type_into(reader.control("the confirmation field", ("password text",),
                             lambda n: n.description == texts["confirm_password"]), "abc1defh")
    reader.expect_text(page, texts["passwords_no_match"], roles=("alert",))

    click(reader.button(texts["have_account"]))
    reader.expect_text(page, texts["login"], roles=("heading",))


def read_the_home_card(reader):
    texts, session = reader.texts, reader.session
    page = "home card"
    email = reader.control("the e-mail field", ("entry", "text"), named(texts["email"]))
    type_into(email, ACCOUNT[0])
    click(reader.control("an enabled login button", ("push button",),
                         lambda n: n.name == texts["login"] and states_of(n).contains(pyatspi.STATE_ENABLED)))
    reader.control("the connect control", ("push button",), named("Tap to connect"), 20)
    session.settled("the home page")

    # The pop-up announcement of the sample carries its title, and its body is read.
    announcement = reader.control("the pop-up announcement", ("dialog",), lambda n: True, 20)
    if announcement.name != session.popup_title:
        reader.fault(page, "the pop-up announcement is named %r, not by its title %r"
                     % (announcement.name, session.popup_title))
    reader.expect_text(page, session.popup_body)
    # Tab moves the focus into the dialog: the control that has it is the one focused node.
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    time.sleep(0.5)
    holders = reader.focused_nodes()
    if len(holders) != 1 or holders[0][0] == "dialog" or not holders[0][1]:
        reader.fault(page, "after Tab in the pop-up the focus is on %r, not on one named control" % holders)
    session.close_popup_announcement()

    reader.expect_text(page, texts["traffic_usage"])
    # "1.3 GB / 100.0 GB": the sample subscription's use of its allowance.
    reader.expect_text(page, pattern=r"^\d+(\.\d+)? [KMGT]?B / \d+(\.\d+)? [KMGT]?B$")
    reader.expect_text(page, pattern=pattern_of(texts["traffic_remaining_percent"]))


def open_rewards_with_return(reader):
    texts, session = reader.texts, reader.session
    page = "side menu"
    reader.open_menu()
    entry = reader.control("the rewards entry", ("radio button",), named(texts["rewards"]), 10)
    entry.queryComponent().grabFocus()
    try:
        wait_for("keyboard focus on the rewards entry", lambda: focused(entry), 5)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        wait_for("the menu closed by Return", reader.menu_closed, 5)
    except Failure as failure:
        reader.fault(page, "Return on a focused entry: %s" % failure)
        # Opened with the mouse instead, so the pages after it are still read.
        click(reader.control("the rewards entry", ("radio button",), named(texts["rewards"]), 10))
        wait_for("the menu closed", reader.menu_closed, 10)
    session.settled("the rewards page")


def read_rewards(reader):
    texts = reader.texts
    page = "rewards"
    reader.expect_text(page, texts["rewards"], roles=("heading",))
    reader.expect_text(page, texts["my_invite_code"], roles=("heading",), scroll=True)
    reader.expect_text(page, reader.session.invite_code, scroll=True)
    reader.expect_text(page, texts["reward_points"], roles=("heading",), scroll=True)
    # The panel counts the balance in hundredths of a point.
    reader.expect_text(page, "%.2f" % (reader.session.points / 100), scroll=True)
    reader.expect_text(page, texts["invite_rewards_title"], roles=("heading",), scroll=True)
    reader.expect_text(page, texts["invite_rewards_body"], scroll=True)


def read_settings(reader):
    texts = reader.texts
    page = "settings"
    reader.open_section(texts["settings"])
    reader.expect_text(page, texts["settings"], roles=("heading",))
    for key in ("language_subtitle", "appearance_subtitle", "tunnel_subtitle", "routing_subtitle",
                "lan_sharing_subtitle", "diagnostics_subtitle"):
        reader.expect_text(page, texts[key], scroll=True)
    for key in ("light_mode_description", "dark_mode_description", "routing_smart_description",
                "routing_global_description", "tunnel_on_description"):
        reader.expect_said(page, texts[key])

    # The chosen options say so, the others that they are not chosen: the profile's language
    # (the C locale), the light default and the run's local proxy. (Qt 6.4's bridge leaves the
    # checkable state out; the role says the option can be chosen.)
    chosen = {"English": True, "简体中文": False, texts["light_mode"]: True, texts["dark_mode"]: False,
              texts["tunnel_off"]: True, texts["tunnel_on"]: False}
    for name, checked in chosen.items():
        node = reader.scrolled_to(("radio button", "check box", "push button"), named(name))
        if node is None:
            reader.fault(page, "the option %r is not on the bus" % name)
            continue
        states = states_of(node)
        if node.getRoleName() not in ("radio button", "check box"):
            reader.fault(page, "the option %r is a %s, not a checkable choice" % (name, node.getRoleName()))
        if states.contains(pyatspi.STATE_CHECKED) != checked:
            reader.fault(page, "the option %r reports itself %s" % (name, "unchosen" if checked else "chosen"))


def read_the_store(reader):
    texts = reader.texts
    page = "store"
    reader.open_section(texts["store"])
    reader.expect_text(page, texts["store"], roles=("heading",))
    reader.expect_text(page, texts["available_plans"], roles=("heading",), scroll=True)
    # The sample account holds its plan: the store offers renewing it only.
    reader.expect_text(page, texts["store_plan_restricted"], scroll=True)
    reader.expect_text(page, pattern=pattern_of(texts["plan_capacity_summary"]), scroll=True)


def read_the_version_blocker(reader, version):
    texts = reader.texts
    page = "version blocker"
    reader.control("the blocker's download button", ("push button",), lambda n: True, 20)
    reader.expect_text(page, texts["update_required_title"], roles=("heading",), timeout=15)
    reader.expect_text(page, texts["update_required_message"])
    reader.expect_text(page, pattern="^" + re.escape(texts["current_version_label"] + ": ") + r"\d")
    reader.expect_text(page, pattern=re.escape(texts["minimum_version_label"] + ": " + version))


def read_the_failed_fetch(reader):
    """Signed in while the panel cannot list the account's subscriptions: the home page's
    status line says so as text, and the control under it offers the retry."""
    texts, session = reader.texts, reader.session
    page = "home page, failed fetch"
    session.sign_in()
    reader.control("the retry entry", ("push button",), named(texts["retry"]), 30)
    reader.expect_text(page, texts["error_fetch_failed"])


def sample_scenario(source):
    with open(os.path.join(source, "tests/fixtures/devpanel/sample.json"), encoding="utf-8") as f:
        return json.load(f)


def run(start_session):
    source = source_dir()
    texts = english_texts(source)
    scenario = sample_scenario(source)
    routes = scenario["routes"]
    user = routes["GET /v1/public/user/info"]["json"]["data"]
    popup = [a for a in routes["GET /v1/public/announcement/list"]["json"]["data"]["announcements"] if a.get("popup")][0]

    session = start_session(NO_SYSTEM_PROXY)
    session.invite_code, session.points = user["refer_code"], user["balance"]
    session.popup_title, session.popup_body = popup["title"], popup["content"]
    reader = Reader(session, texts)
    read_the_login_page(reader)
    read_the_home_card(reader)
    open_rewards_with_return(reader)
    read_rewards(reader)
    read_settings(reader)
    read_the_store(reader)
    session.processes.stop(session.client)
    session.processes.stop_all()

    # A second run whose version document this build no longer satisfies.
    blocking = json.loads(json.dumps(scenario))
    blocking["routes"]["GET /version.json"]["json"]["min_version"] = UNSUPPORTED_VERSION
    blocking["routes"]["GET /version.json"]["json"]["latest_version"] = "9.1.0"
    blocked = start_session(NO_SYSTEM_PROXY, scenario=blocking, folder="blocked")
    blocked_reader = Reader(blocked, texts)
    read_the_version_blocker(blocked_reader, UNSUPPORTED_VERSION)
    blocked.processes.stop(blocked.client)
    blocked.processes.stop_all()

    # A third whose panel fails every listing of the account's subscriptions.
    failing = json.loads(json.dumps(scenario))
    failing["routes"]["GET /v1/public/user/subscribe"] = {
        "status": 500, "json": {"code": 500, "msg": "internal error", "data": None}}
    failed = start_session(NO_SYSTEM_PROXY, scenario=failing, folder="fetchfails")
    failed_reader = Reader(failed, texts)
    read_the_failed_fetch(failed_reader)

    faults = reader.faults + blocked_reader.faults + failed_reader.faults
    if faults:
        raise Failure("a screen reader misses %d thing(s):\n  " % len(faults) + "\n  ".join(faults))
    print("read: login page, registration page, home card, rewards, settings, store, version blocker"
          " and the home page after a failed fetch")


if __name__ == "__main__":
    sys.exit(main("e2e_screenreader", run))
