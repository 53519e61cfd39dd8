#!/usr/bin/env python3
"""Whole-program run heard through Orca: the real client against the development panel
(atspi_session.py), Orca on the run's buses with a silent speech output (orca_speech.py), the
client driven from the keyboard only, and what Orca says checked:
- each Tab on the sign-in page presents the control it reaches by its name and role;

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_screenreader_orca.py
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi or Orca is missing.
"""

import re
import subprocess
import sys

from atspi_session import Failure, focused, main, named, source_dir, wait_for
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
    except Failure:
        print("Orca said: %r" % orca.spoken(), file=sys.stderr)
        raise
    orca.stop()
    print("Orca presented every Tab stop of the sign-in page")


if __name__ == "__main__":
    sys.exit(main("e2e_screenreader_orca", run))
