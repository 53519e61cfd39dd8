#!/usr/bin/env python3
"""Whole-program run heard through Orca: the real client against the development panel
(atspi_session.py), Orca on the run's buses with a silent speech output (orca_speech.py), the
client driven from the keyboard only, and what Orca says checked:
- each Tab on the sign-in page presents the control it reaches by its name and role;
- in eight rounds of Tab from the e-mail field and the password typed straight after, the
  password field is presented (name and role) before anything of the typing, and nothing Orca
  says holds the password or any three characters of it;
- in rounds of keyboard sign-in (the e-mail address, Tab, the password typed at once and Enter,
  against a slow sign-in reply) and sign-out, the same holds, the sign-in page focuses its e-mail
  field once as it comes back, and the password field keeps the focus through the request: its
  focus goes out only as the focus leaves it (an out and in while it keeps the focus is a focus
  event Orca may take for a duplicate of the Tab's, skip, and echo the typing to the e-mail
  field);
- nothing Orca says in the whole run holds three characters of the password, spoken or spelt
  out key by key (OrcaSpeech.stop).

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_screenreader_orca.py
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi or Orca is missing.
"""

import json
import re
import subprocess
import sys

from atspi_session import ACCOUNT, Failure, click, focused, main, named, source_dir, wait_for
from e2e_screenreader import NO_SYSTEM_PROXY, EventRecorder, english_texts
from orca_speech import OrcaSpeech, orca_installed, session_words


def key(*keys):
    # The window has the X focus (OrcaSpeech.focus_window): keys go to it.
    subprocess.run(["xdotool", "key"] + list(keys), check=True)


def presented(name, role):
    """An utterance that presents a control: its name, then its role."""
    return r"^%s %s\.?$" % (re.escape(name), re.escape(role))


def tab_moves_are_spoken(orca, texts):
    """From the e-mail field, Tab by Tab round the sign-in page's first controls."""
    stops = [(texts["password"], "password text"), (texts["show_password"], "push button"),
             (texts["forgot_password"], "link")]
    for name, role in stops:
        mark = orca.mark()
        key("Tab")
        orca.wait_spoken("%s presented on Tab" % name, presented(name, role), mark)
    # Back to the e-mail field, where the rest of the run starts.
    for name, role in reversed([(texts["email"], "text")] + stops[:-1]):
        mark = orca.mark()
        key("shift+Tab")
        orca.wait_spoken("%s presented on Shift+Tab" % name, presented(name, role), mark)


# Orca handles a key as it comes but an object event on its next idle turn, so a key that
# reaches it soon after the Tab comes before the focus event of any application: within a few
# milliseconds on an idle machine, within a few tens on one as loaded as a full test run (there
# a 30 ms step let Orca echo the first letter in two rounds of eight). The Tab and the password
# are typed as one stream at a fast typist's pace, about 16 keys a second.
KEY_DELAY_MS = 60


def password_faults(said, texts, round_):
    """What is wrong with what Orca said from a Tab into the password field on: the field not
    presented before anything of the typing, or a piece of three characters of the password
    spoken (alone, or spelt out key by key)."""
    password = ACCOUNT[1]
    # Pieces that are also words of the interface ("pas" of "Password") prove nothing.
    known = " ".join(texts.values()).lower()
    pieces = {password[i:i + 3] for i in range(len(password) - 2)}
    pieces = {piece for piece in pieces if piece.lower() not in known}
    field = presented(texts["password"], "password text")
    faults = []
    heard = [line for line in said if line.strip() != "tab"]
    if not heard or not re.search(field, heard[0]):
        faults.append("round %d: the password field was not presented before the typing (%d utterance(s) "
                      "came first)" % (round_ + 1, next((i for i, l in enumerate(heard) if re.search(field, l)),
                                                        len(heard))))
    typed = "".join(line.strip() for line in heard)
    if any(piece in line or piece in typed for piece in pieces for line in heard):
        faults.append("round %d: Orca spoke part of the password" % (round_ + 1))
    return faults


def typing_part(said, texts):
    """The utterances of a Tab and the typing after it, up to what the signed-in page says: key
    echoes (a key's name and a blank) and the password field presented."""
    field = presented(texts["password"], "password text")
    part = []
    for line in said:
        if not (line.endswith(" ") or re.search(field, line)):
            break
        part.append(line)
    return part


def tab_and_type_password():
    subprocess.run(["xdotool", "type", "--delay", str(KEY_DELAY_MS), "\t" + ACCOUNT[1]], check=True)


def password_is_never_spoken(orca, texts, rounds=8):
    faults = []
    for round_ in range(rounds):
        mark = orca.mark()
        tab_and_type_password()
        orca.wait_quiet(0.8)
        faults += password_faults(orca.spoken_since(mark), texts, round_)
        # Empty the field and go back to the e-mail field for the next round.
        key("ctrl+a", "BackSpace", "shift+Tab")
        orca.wait_spoken("the e-mail field again", presented(texts["email"], "text"), mark)
        orca.wait_quiet(0.5)
    if faults:
        raise Failure("Orca and the password field:\n  " + "\n  ".join(faults))


class FocusEvents(EventRecorder):
    """The focus changes of the client's text fields on the bus: (field's name, gained)."""

    KINDS = ("object:state-changed:focused",)

    def _hear(self, event):
        try:
            role, name = event.source.getRoleName(), event.source.name or ""
        except Exception:
            return
        if role in ("text", "entry", "password text"):
            self.heard.append((name, bool(event.detail1)))

    def of(self, name):
        return [gained for field, gained in self.heard if field == name]


# The sign-in reply comes this late, as over a slow network: the form is busy for that long.
SIGN_IN_DELAY_MS = 500


def slow_sign_in_scenario():
    with open(source_dir() + "/tests/fixtures/devpanel/sample.json", encoding="utf-8") as f:
        scenario = json.load(f)
    scenario["routes"]["POST /v1/auth/login"]["delayMs"] = SIGN_IN_DELAY_MS
    return scenario


def signed_in_and_out(session, orca, texts, rounds=4):
    """Sign-in by keyboard, then out through the side menu, round after round."""
    email = session.control("the e-mail field", ("text", "entry"), named(texts["email"]))
    events = FocusEvents()
    faults = []
    try:
        for round_ in range(rounds):
            wait_for("the focus on the e-mail field", lambda: focused(email), 10)
            subprocess.run(["xdotool", "type", "--delay", str(KEY_DELAY_MS), ACCOUNT[0]], check=True)
            orca.wait_quiet(0.8)
            events.pump(0.2)
            events.heard.clear()
            mark = orca.mark()
            tab_and_type_password()
            key("Return")
            session.control("the connect control", ("push button", "toggle button"), named(texts["tap_connect"]), 30)
            orca.wait_quiet(1.0)
            events.pump(0.3)
            faults += password_faults(typing_part(orca.spoken_since(mark), texts), texts, round_)
            password = events.of(texts["password"])
            if password not in ([True], [True, False]):
                faults.append("round %d: the password field's focus went %s from the Tab to the signed-in page"
                              % (round_ + 1, " ".join("in" if gained else "out" for gained in password)))
            if round_ == 0:
                session.close_popup_announcement()
            click(session.control("the menu button", ("push button",), named(texts["menu"])))
            logout = session.control("the log-out entry", ("push button",), named(texts["logout"]), 10)
            events.pump(0.2)
            events.heard.clear()
            click(logout)
            session.control("the sign-in page", ("heading",), named(texts["login"]), 20)
            orca.wait_quiet(0.8)
            events.pump(0.3)
            if events.of(texts["email"]) != [True]:
                faults.append("round %d: the e-mail field's focus went %s as the sign-in page came back"
                              % (round_ + 1, " ".join("in" if gained else "out" for gained in events.of(texts["email"]))))
    finally:
        events.stop()
    if faults:
        raise Failure("keyboard sign-ins heard through Orca:\n  " + "\n  ".join(faults))


def run(start_session):
    if not orca_installed():
        print("SKIP: Orca is not installed")
        sys.exit(77)
    texts = english_texts(source_dir())
    session = start_session(NO_SYSTEM_PROXY, scenario=slow_sign_in_scenario())
    session.settled("the login view")
    orca = OrcaSpeech(session.work, session.processes)
    orca.known_text(*session_words(session, texts))
    orca.typed_text(ACCOUNT[0])
    orca.secret(ACCOUNT[1])
    orca.start()
    orca.focus_window(session.client.pid)
    email = session.control("the e-mail field", ("text", "entry"), named(texts["email"]))
    wait_for("the focus on the e-mail field as the window opens", lambda: focused(email), 5)
    try:
        tab_moves_are_spoken(orca, texts)
        password_is_never_spoken(orca, texts)
        signed_in_and_out(session, orca, texts)
    except Failure:
        print("Orca said: %r" % orca.spoken(), file=sys.stderr)
        raise
    orca.stop()
    print("Orca presented every Tab stop of the sign-in page and never spoke the password, and the password "
          "field kept the focus through every sign-in")


if __name__ == "__main__":
    sys.exit(main("e2e_screenreader_orca", run))
