#!/usr/bin/env python3
"""Whole-program run heard through Orca: what is chosen, and where the focus went, is spoken.

The real client against the development panel (atspi_session.py), signed in, Orca on the run's
buses with a silent speech output (orca_speech.py), the client driven from the keyboard only:
- the route picker opens as a dialog: Orca speaks its title as the focus moves in;
- the route-group tab of the group shown is spoken checked as Tab reaches it;
- the side menu's entry of the page shown is spoken checked as Tab reaches it;
- the store's plan option, which Space takes on to the purchase, is spoken as a push button,
  not as a radio button that is never checked.

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_screenreader_orca_states.py
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi or Orca is missing.
"""

import re
import subprocess
import sys
import time

from atspi_session import ACCOUNT, Failure, main, showing, source_dir, subscription_routes, walk
from e2e_screenreader import NO_SYSTEM_PROXY, english_texts, states_of
from orca_speech import heard_session, session_words
import pyatspi

# A plan option reads its duration, then its price.
PLAN_OPTION = re.compile(r"^\d+ (Month|Months|Year|Years), ")


def key(*keys):
    # The window has the X focus (OrcaSpeech.focus_window): keys go to it.
    subprocess.run(["xdotool", "key"] + list(keys), check=True)


def focused_node(session):
    session.app.clear_cache()
    for node in walk(session.app):
        try:
            if showing(node) and states_of(node).contains(pyatspi.STATE_FOCUSED):
                return node
        except Exception:
            continue
    return None


def tab_to(session, what, predicate, limit=25, here_first=False):
    """Presses Tab until the focused control is one for which predicate holds; returns it.
    here_first: the control that has the focus already may be it."""
    if here_first:
        node = focused_node(session)
        if node is not None and predicate(node):
            return node
    for _ in range(limit):
        key("Tab")
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            node = focused_node(session)
            if node is not None and predicate(node):
                return node
            time.sleep(0.1)
    raise Failure("Tab did not reach %s in %d presses" % (what, limit))


def said_since(orca, what, pattern, mark, timeout=8.0):
    """Waits until what Orca said since mark, joined, matches pattern; returns it."""
    regex = re.compile(pattern)
    deadline = time.monotonic() + timeout
    while True:
        said = " ".join(orca.spoken_since(mark))
        if regex.search(said):
            return said
        if time.monotonic() > deadline:
            raise Failure("Orca did not say %s (/%s/); it said %r" % (what, pattern, orca.spoken_since(mark)))
        time.sleep(0.1)


def spoken_checked(orca, what, name, mark, timeout=8.0):
    """The radio button named name spoken checked as the focus reached it: Orca 43 says its name,
    then "selected radio button" (or "not selected radio button" when it is not checked)."""
    deadline = time.monotonic() + timeout
    while True:
        said = orca.spoken_since(mark)
        named = [i for i, line in enumerate(said) if line.startswith(name)]
        if named and named[-1] + 1 < len(said):
            state = said[named[-1] + 1]
            if state.startswith("selected radio button"):
                return
            raise Failure("Orca did not say %s checked: %r" % (what, said))
        if time.monotonic() > deadline:
            raise Failure("Orca did not say %s with its state; it said %r" % (what, said))
        time.sleep(0.1)


def route_picker(session, orca, texts, faults):
    auto_name = texts["auto_route"]
    routes = subscription_routes(session.source)
    tab_to(session, "the route entry", lambda n: n.name == auto_name and n.getRoleName() == "push button")
    mark = orca.mark()
    key("space")
    # The title, spoken as the focus moves into the picker (on its first control).
    try:
        said_since(orca, "the route picker's title as it opens",
                   r"%s\b.*\bdialog\b" % re.escape(texts["choose_country"]), mark)
    except Failure as failure:
        faults.append(str(failure))
    # Past the automatic row: the group tab of the routes shown.
    tab = tab_to(session, "the route-group tab",
                 lambda n: n.name not in routes and n.name != auto_name and n.description != texts["auto_route_subtitle"]
                 and n.getRoleName() in ("radio button", "page tab"), 4)
    mark = orca.mark()
    key("shift+Tab")
    tab_to(session, "the route-group tab again", lambda n: n.name == tab.name, 2)
    spoken_checked(orca, "the route-group tab of the group shown", tab.name, mark)
    key("Escape")


def side_menu(session, orca, texts):
    tab_to(session, "the menu button", lambda n: n.name == texts["menu"] and n.getRoleName() == "push button")
    mark = orca.mark()
    key("space")
    time.sleep(1.0)
    tab_to(session, "the home page's entry", lambda n: n.name == texts["connect"], here_first=True)
    spoken_checked(orca, "the entry of the page shown", texts["connect"], mark)
    tab_to(session, "the store's entry", lambda n: n.name == texts["store"])
    key("space")
    session.settled("the store")


def store_plan_option(session, orca):
    mark = orca.mark()
    option = tab_to(session, "a plan option", lambda n: PLAN_OPTION.match(n.name or ""), 40)
    said = said_since(orca, "the plan option", r"%s\b" % re.escape(option.name), mark)
    if not re.search(r"%s\b.*\bpush button\b" % re.escape(option.name), said):
        raise Failure("Orca did not say what Space does on the plan option %r (a push button): %r"
                      % (option.name, said))


def run(start_session):
    texts = english_texts(source_dir())
    # Orca comes up with the window, as it would on a desktop where it runs from the start.
    session, orca = heard_session(start_session, NO_SYSTEM_PROXY)
    orca.known_text(*session_words(session, texts))
    orca.typed_text(ACCOUNT[0])
    orca.secret(ACCOUNT[1])
    session.sign_in()
    session.close_popup_announcement()
    session.settled("the home page")
    # What a failure prints starts here, after the sign-in's typing.
    signed_in = orca.mark()
    # Every fault is listed at the end, so one run shows them all; after one, Escape leaves
    # whatever the step left open.
    faults = []
    for step in (lambda: route_picker(session, orca, texts, faults), lambda: side_menu(session, orca, texts),
                 lambda: store_plan_option(session, orca)):
        try:
            step()
        except Failure as failure:
            faults.append(str(failure))
            key("Escape")
            time.sleep(0.5)
    if faults:
        print("Orca said after the sign-in: %r" % orca.spoken_since(signed_in), file=sys.stderr)
        raise Failure("\n  ".join(["what Orca said falls short:"] + faults))
    orca.stop()
    print("Orca spoke the route picker's title, the checked tab and menu entry, and the plan option's role")


if __name__ == "__main__":
    sys.exit(main("e2e_screenreader_orca_states", run))
