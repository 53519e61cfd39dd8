#!/usr/bin/env python3
"""Whole-program run with every accessibility-bus event a screen reader hears recorded.

The real client against the development panel (atspi_session.py): from the login page to a
registration's password step (both password fields typed) and back with "Already have an
account? Login", through a password reset's new password and back with "Back to Login", then
signed in (the password typed), signed out and signed in again. Over the whole run no event,
and no name or description of an event's source, may carry a typed password or any piece of
three or more characters of it; the password fields' text changes carry mask characters only.
On the login page and the home page every text reads its text through the text interface and
none claims to be focusable. The password fields are named and labelled by their labels, the resend link is
disabled while it counts down. The connect control is a toggle, checked while connected,
whose name changes once per state it passes through on connect and disconnect. Every fault found is listed at the end, so one run shows them all.

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_screenreader_bus.py
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi is missing.
"""

import sys

from atspi_session import ACCOUNT, Failure, click, main, named, showing, source_dir, type_into, wait_for, walk
from e2e_screenreader import (NO_SYSTEM_PROXY, READABLE, EventRecorder, Reader, enabled_button, english_texts,
                              pattern_of, states_of)
import os
import re
import pyatspi

# Passwords typed into the registration and the reset forms: no text of the interface holds
# three characters of either.
REGISTRATION_PASSWORD = "Qz7vKw4xJt"
RESET_PASSWORD = "Hb8mWq3rYp"


class BusRecorder(EventRecorder):
    """Every event that carries or announces text, and every state change, for the whole run."""

    KINDS = EventRecorder.KINDS + ("object:state-changed",)


def password_field(reader, label):
    """The masked field described by label, which must be named by it and labelled by it too."""
    # A field that has rules to meet carries them after its label ("Password. 8 to 64 ...").
    field = reader.control("the password field " + label, ("password text",),
                           lambda n: n.description == label or n.description.startswith(label + ". "))
    if field.name != label:
        reader.fault("password field", "the field %r is named %r, not by its label" % (label, field.name))
    try:
        labels = [relation.getTarget(i).name for relation in field.getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY for i in range(relation.getNTargets())]
    except Exception as error:
        labels = ["(no relations: %s)" % error]
    if label not in labels:
        reader.fault("password field", "the field %r is labelled by %r, not by its label" % (label, labels))
    return field


def code_flow_to_password(reader, entry, email):
    """From the login page through a code flow's contact and code steps to its password step."""
    texts = reader.texts
    click(reader.control("the entry " + entry, ("push button", "link"), named(entry), 20))
    type_into(reader.control("the e-mail field", ("entry", "text"), named(texts["email"])), email)
    click(enabled_button(reader, texts["send_verification_code"]))
    code = reader.control("the code field", ("entry", "text"), named(texts["verification_code"]))
    # While it counts down the resend link cannot send, and says so.
    countdown = reader.control("the resend countdown", ("link",), lambda n: re.search(pattern_of(texts["resend_in"]), n.name))
    if states_of(countdown).contains(pyatspi.STATE_ENABLED):
        reader.fault("code step", "the resend link %r reports itself enabled while it counts down" % countdown.name)
    type_into(code, "123456")
    click(enabled_button(reader, texts["confirm"]))


def register_and_leave(reader):
    texts = reader.texts
    code_flow_to_password(reader, texts["no_account"], "newcomer@qumo.test")
    type_into(password_field(reader, texts["password"]), REGISTRATION_PASSWORD)
    type_into(password_field(reader, texts["confirm_password"]), REGISTRATION_PASSWORD)
    click(reader.button(texts["have_account"]))
    reader.control("the login page", ("heading",), named(texts["login"]), 10)


def reset_and_leave(reader):
    texts = reader.texts
    code_flow_to_password(reader, texts["forgot_password"], ACCOUNT[0])
    type_into(password_field(reader, texts["new_password"]), RESET_PASSWORD)
    click(reader.button(texts["back_to_login"]))
    reader.control("the login page", ("heading",), named(texts["login"]), 10)


def sign_out_and_in(reader):
    texts, session = reader.texts, reader.session
    reader.open_menu()
    click(reader.button(texts["logout"], 10))
    wait_for("the menu closed", reader.menu_closed, 10)
    reader.control("the login page", ("heading",), named(texts["login"]), 20)
    session.sign_in()
    reader.control("the connect control", ("push button", "toggle button"), named(texts["tap_connect"]), 30)


def read_the_texts(reader, page):
    """Every showing text reads its text through the text interface and takes no focus."""
    reader.session.app.clear_cache()
    for node in walk(reader.session.app):
        try:
            if node.getRoleName() not in READABLE or not showing(node):
                continue
            name = node.name or ""
            text = node.queryText()
            shown = text.getText(0, text.characterCount)
        except NotImplementedError:
            reader.fault(page, "the text %r has no text interface" % name)
            continue
        except Exception:
            continue
        if "<" not in name and (text.characterCount != len(name) or shown != name):
            reader.fault(page, "the text %r reads %d character(s) %r through its text interface"
                         % (name, text.characterCount, shown))
        if states_of(node).contains(pyatspi.STATE_FOCUSABLE):
            reader.fault(page, "the text %r claims to be focusable" % name)


class ToggleRecorder(EventRecorder):
    """The checked changes of the connect control, and the name changes of every button that
    says a state of the connection, shown or hidden: a screen reader hears them all."""

    KINDS = ("object:property-change:accessible-name", "object:state-changed:checked")

    def __init__(self, control, says_state):
        self.control, self.says_state = control, says_state
        super().__init__()

    def _hear(self, event):
        try:
            if event.type.startswith("object:state-changed:checked"):
                if event.source == self.control:
                    self.heard.append((event.type, event.detail1))
            elif event.source.getRoleName() in ("push button", "toggle button") and self.says_state(event.source.name):
                self.heard.append((event.type, event.detail1))
        except Exception:
            pass


def connect_and_disconnect(reader):
    """The connect control is a toggle, checked while connected; each transition changes its
    checked state once and its name at most once per state it passes through (connecting, then
    connected; disconnecting, then disconnected), never back and forth. (Qt 6.4's bridge shows a
    checkable button as a push button and leaves the checkable state out; its checked state it
    gives.)"""
    texts = reader.texts
    page = "connect control"
    roles = ("push button", "toggle button")
    control = reader.control("the connect control", roles, named(texts["tap_connect"]), 20)
    if states_of(control).contains(pyatspi.STATE_CHECKED):
        reader.fault(page, "disconnected, the connect control reports itself checked")
    connected_prefix = texts["connected_status_with_route"].split("%1")[0]
    statuses = {texts[key] for key in ("tap_connect", "connecting_status", "connected_status", "disconnecting_status",
                                       "no_purchased_subscription")}
    says_state = lambda name: name in statuses or (name or "").startswith(connected_prefix)
    for step, settled, checked in (("connect", lambda n: n.name.startswith(connected_prefix), True),
                                   ("disconnect", named(texts["tap_connect"]), False)):
        recorder = ToggleRecorder(control, says_state)
        click(control)
        after = reader.control("the connect control after " + step, roles, settled, 20)
        recorder.pump(1.5)
        recorder.stop()
        if after != control:
            reader.fault(page, "%s replaced the connect control by another one" % step)
        control = after
        if states_of(control).contains(pyatspi.STATE_CHECKED) != checked:
            reader.fault(page, "after %s the control reports itself %s" % (step, "unchecked" if checked else "checked"))
        checks = [detail for kind, detail in recorder.heard if kind.startswith("object:state-changed:checked")]
        if checks != [int(checked)]:
            reader.fault(page, "%s raised the checked changes %r, not one to %s" % (step, checks, checked))
        names = [kind for kind, _ in recorder.heard if kind.startswith("object:property-change:accessible-name")]
        if not 1 <= len(names) <= 2:
            reader.fault(page, "%s changed the name of a connect control %d time(s), not once per state it passed"
                         % (step, len(names)))


def run(start_session):
    source = source_dir()
    texts = english_texts(source)
    session = start_session(NO_SYSTEM_PROXY)
    reader = Reader(session, texts)
    session.settled("the login view")
    read_the_texts(reader, "login page")

    recorder = BusRecorder()
    try:
        register_and_leave(reader)
        reset_and_leave(reader)
        session.sign_in()
        reader.control("the connect control", ("push button", "toggle button"), named(texts["tap_connect"]), 30)
        session.close_popup_announcement()
        session.settled("the home page")
        read_the_texts(reader, "home page")
        connect_and_disconnect(reader)
        sign_out_and_in(reader)
    except Failure as failure:
        # What was heard up to there is still checked.
        reader.fault("whole run", "the run stopped: %s" % failure)
    finally:
        recorder.pump(1.5)
        recorder.stop()

    # Pieces of the interface's own texts (a field's label "Password") are no leak.
    known = "\n".join(texts.values())
    masks = {"\u25cf", "\u2022", "*"}
    for what, secret in (("the account's password", ACCOUNT[1]), ("the registration's password", REGISTRATION_PASSWORD),
                         ("the reset's new password", RESET_PASSWORD)):
        for leak in recorder.leaks(secret, known, masks):
            reader.fault("whole run", "%s: %s" % (what, leak))

    if reader.faults:
        raise Failure("a screen reader hears %d fault(s):\n  " % len(reader.faults) + "\n  ".join(reader.faults))
    print("heard: registration, reset, sign-in, sign-out and sign-in without a piece of a typed password;"
          " the texts of the login and home pages read through their text interface; the connect control"
          " as a toggle")


if __name__ == "__main__":
    sys.exit(main("e2e_screenreader_bus", run))
