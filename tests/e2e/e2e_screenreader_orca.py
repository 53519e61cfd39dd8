#!/usr/bin/env python3
"""Whole-program run heard through Orca: the real client against the development panel
(atspi_session.py), Orca on the run's buses with a silent speech output (orca_speech.py), the
client driven from the keyboard only, and what Orca says checked:
- each Tab on the sign-in page presents the control it reaches by its name and role;
- in eight rounds of Tab from the e-mail field and the password typed straight after, the
  password field is presented (name and role) before anything of the typing, and nothing Orca
  says holds the password or any three characters of it.

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_screenreader_orca.py
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi or Orca is missing.
"""

import re
import subprocess
import sys
import time

from atspi_session import ACCOUNT, Failure, focused, main, named, source_dir, wait_for
from e2e_screenreader import NO_SYSTEM_PROXY, english_texts
from orca_speech import OrcaSpeech, orca_installed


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


# A typist's pause between Tab and the first key of the password. Orca handles a key as it
# comes but an object event on its next idle turn, so a key within a few milliseconds of the Tab
# reaches it before the focus event of any application.
FIRST_KEY_AFTER_TAB = 0.05


def password_is_never_spoken(orca, texts, rounds=8):
    password = ACCOUNT[1]
    # Pieces that are also words of the interface ("pas" of "Password") prove nothing.
    known = " ".join(texts.values()).lower()
    pieces = {password[i:i + 3] for i in range(len(password) - 2)}
    pieces = {piece for piece in pieces if piece.lower() not in known}
    field = presented(texts["password"], "password text")
    faults = []
    for round_ in range(rounds):
        mark = orca.mark()
        key("Tab")
        time.sleep(FIRST_KEY_AFTER_TAB)
        subprocess.run(["xdotool", "type", "--delay", "30", password], check=True)
        orca.wait_quiet(0.8)
        said = orca.spoken_since(mark)
        heard = [line for line in said if line.strip() != "tab"]
        if not heard or not re.search(field, heard[0]):
            faults.append("round %d: the password field was not presented before the typing (%d utterance(s) "
                          "came first)" % (round_ + 1, next((i for i, l in enumerate(heard) if re.search(field, l)),
                                                            len(heard))))
        typed = "".join(line.strip() for line in heard)
        if any(piece in line or piece in typed for piece in pieces for line in heard):
            faults.append("round %d: Orca spoke part of the password" % (round_ + 1))
        # Empty the field and go back to the e-mail field for the next round.
        key("ctrl+a", "BackSpace", "shift+Tab")
        orca.wait_spoken("the e-mail field again", presented(texts["email"], "text"), mark)
        orca.wait_quiet(0.5)
    if faults:
        raise Failure("Orca and the password field:\n  " + "\n  ".join(faults))


def run(start_session):
    if not orca_installed():
        print("SKIP: Orca is not installed")
        sys.exit(77)
    texts = english_texts(source_dir())
    session = start_session(NO_SYSTEM_PROXY)
    session.settled("the login view")
    orca = OrcaSpeech(session.work, session.processes)
    orca.start()
    orca.focus_window(session.client.pid)
    email = session.control("the e-mail field", ("text", "entry"), named(texts["email"]))
    wait_for("the focus on the e-mail field as the window opens", lambda: focused(email), 5)
    try:
        tab_moves_are_spoken(orca, texts)
        password_is_never_spoken(orca, texts)
    except Failure:
        print("Orca said: %r" % orca.spoken(), file=sys.stderr)
        raise
    orca.stop()
    print("Orca presented every Tab stop of the sign-in page and never spoke the password")


if __name__ == "__main__":
    sys.exit(main("e2e_screenreader_orca", run))
