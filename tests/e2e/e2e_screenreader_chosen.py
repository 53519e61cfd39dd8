#!/usr/bin/env python3
"""Whole-program run: what is chosen is on the accessibility bus, and says so when it changes.

The real client against the development panel (atspi_session.py), signed in and connected, read
and worked as a screen-reader user works it, with the keyboard where a choice is made:
- the route picker's automatic row and its routes are radio buttons, the live one checked; the
  arrow keys move between them, Space picks a route, which becomes checked while the automatic
  row loses it, each with an object:state-changed:checked event;
- the route-group tabs are radio buttons, the shown one checked; the store's plan tabs are radio
  buttons too, the shown one checked; switching the plan tab moves the checked state with
  object:state-changed:checked events;
- the side menu is a panel named by its translated name, its page entries radio buttons, the
  entry of the shown page checked;
- the rewards page's redemption options are focusable radio buttons with their checked state,
  reached and picked with the arrow keys and Space;
- the side menu's version button says that it opens About;
- no check box of the settings page holds a second check box of its name, nor the pop-up
  announcement a second dialog of its name.
Every fault found is listed at the end, so one run shows them all.

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_screenreader_chosen.py
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi is missing.
"""

import os
import re
import subprocess
import sys
import time

from atspi_session import (Failure, click, describe, main, named, role_of, showing, source_dir, subscription_routes,
                           wait_for, walk)
from e2e_screenreader import NO_SYSTEM_PROXY, english_texts, sample_scenario, states_of
import pyatspi

# A second plan group, so that the store shows two plan tabs to switch between.
SECOND_PLAN_GROUP = {"order": 2, "name": {"en": "Premium"}, "color": "#9C5BF4", "emoji": "💎", "plan_ids": ["2"]}


class StateEvents:
    """The checked and selected state changes the client raises, as any listener on the bus
    hears them: (kind, role, name, detail1)."""

    KINDS = ("object:state-changed:checked", "object:state-changed:selected")

    def __init__(self):
        self.heard = []
        pyatspi.Registry.registerEventListener(self._hear, *self.KINDS)
        # The bridge learns of the listener over the bus before it raises these events.
        self.pump(1.0)

    def _hear(self, event):
        try:
            role, name = event.source.getRoleName(), event.source.name or ""
        except Exception:
            role, name = "", ""
        self.heard.append((event.type, role, name, event.detail1))

    def pump(self, seconds):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if time.monotonic() >= deadline:
                return
            time.sleep(0.02)

    def heard_that(self, kind, name, value, timeout=5):
        """Whether an event kind from a node named name with detail1 value arrives within timeout."""
        deadline = time.monotonic() + timeout
        while True:
            self.pump(0.1)
            if any(k == kind and n == name and d == value for k, _, n, d in self.heard):
                return True
            if time.monotonic() > deadline:
                return False

    def stop(self):
        pyatspi.Registry.deregisterEventListener(self._hear, *self.KINDS)


def has(node, state):
    return states_of(node).contains(state)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "80"] + list(names), check=True)
    time.sleep(0.3)


class Chooser:
    def __init__(self, session, texts):
        self.session = session
        self.texts = texts
        self.faults = []
        self.events = None

    def fault(self, where, what):
        self.faults.append("%s: %s" % (where, what))

    def nodes(self, predicate):
        self.session.app.clear_cache()
        found = []
        for node in walk(self.session.app):
            try:
                if showing(node) and predicate(node):
                    found.append(node)
            except Exception:
                continue
        return found

    def wait_node(self, what, predicate, timeout=15):
        """The first showing node for which predicate holds."""
        def look():
            if self.session.client.poll() is not None:
                raise Failure("the client exited with %s while waiting for %s" % (self.session.client.returncode, what))
            found = self.nodes(predicate)
            return found[0] if found else None
        try:
            return wait_for(what, look, timeout, 0.1)
        except Failure:
            print("Showing controls:\n" + describe(self.session.app), file=sys.stderr)
            raise

    def focused_node(self):
        found = self.nodes(lambda n: has(n, pyatspi.STATE_FOCUSED))
        return found[0] if len(found) == 1 else None

    def expect_role(self, where, node, roles):
        role = node.getRoleName()
        if role not in roles:
            self.fault(where, "%r is a %s, not a %s" % (node.name, role, " or ".join(roles)))
        return role in roles

    def expect_state(self, where, node, state, wanted, label):
        if has(node, state) != wanted:
            self.fault(where, "%r %s %s" % (node.name, "is not" if wanted else "is", label))

    def expect_event(self, where, kind, name, value):
        if not self.events.heard_that(kind, name, value):
            self.fault(where, "no %s event (%d) came from %r; heard %r"
                       % (kind, value, name, [e for e in self.events.heard if e[2] == name]))

    def focus_moves_to(self, where, keys, name):
        """Presses keys; the one focused node must be name afterwards."""
        key(*keys)
        try:
            wait_for("the focus on %r" % name, lambda: (self.focused_node() or self.session.app).name == name, 3, 0.1)
            return True
        except Failure:
            holder = self.focused_node()
            self.fault(where, "after %s the focus is on %r, not on %r"
                       % ("+".join(keys), holder.name if holder else None, name))
            return False


def route_picker(chooser):
    texts, session = chooser.texts, chooser.session
    where = "route picker"
    routes = subscription_routes(session.source)
    auto_name = texts["auto_route"]
    # The home page's route entry opens the picker; it reads the route in use.
    click(chooser.wait_node("the route entry", lambda n: n.getRoleName() == "push button" and n.name == auto_name))
    # The automatic row, told from the entry under the sheet by its description.
    auto = chooser.wait_node("the automatic route row",
                             lambda n: n.name == auto_name and n.description == texts["auto_route_subtitle"])
    rows = {}
    for route in routes:
        rows[route] = chooser.wait_node("the route row " + route,
                                        lambda n, r=route: n.name == r and n.getRoleName() != "push button")
    chooser.expect_role(where, auto, ("radio button",))
    chooser.expect_state(where, auto, pyatspi.STATE_CHECKED, True, "checked while the route is chosen automatically")
    for route, row in rows.items():
        chooser.expect_role(where, row, ("radio button",))
        chooser.expect_state(where, row, pyatspi.STATE_CHECKED, False, "checked while the route is chosen automatically")
        chooser.expect_state(where, row, pyatspi.STATE_FOCUSABLE, True, "focusable")

    # The group tabs (one for the sample's routes): radio buttons, the shown group's checked.
    tabs = chooser.nodes(lambda n: n.getRoleName() == "radio button" and n.name not in routes
                         and n.name != auto_name)
    if not tabs:
        chooser.fault(where, "no route-group tab is on the bus as a radio button")
    elif sum(1 for tab in tabs if has(tab, pyatspi.STATE_CHECKED)) != 1:
        chooser.fault(where, "not one of the route-group tabs %r is checked" % [tab.name for tab in tabs])

    # From the automatic row the arrow keys go to the routes, Space takes one.
    auto.queryComponent().grabFocus()
    wait_for("the focus on the automatic row", lambda: has(auto, pyatspi.STATE_FOCUSED), 5)
    first, second = routes[0], routes[1]
    if chooser.focus_moves_to(where, ["Down"], first) and chooser.focus_moves_to(where, ["Down"], second):
        chooser.focus_moves_to(where, ["Up"], first)
        chooser.focus_moves_to(where, ["Down"], second)
        key("space")
    else:
        rows[second].queryComponent().grabFocus()
        key("space")
    session.control("the connected state over " + second, ("push button",),
                    lambda n: n.name.startswith("Connected - "), 15)
    chooser.expect_event(where, "object:state-changed:checked", second, 1)
    chooser.expect_event(where, "object:state-changed:checked", auto_name, 0)

    # The picker shows the new route checked and the automatic row unchecked.
    click(chooser.wait_node("the route entry", lambda n: n.getRoleName() == "push button" and n.name == second, 20))
    auto = chooser.wait_node("the automatic route row",
                             lambda n: n.name == auto_name and n.description == texts["auto_route_subtitle"])
    chosen = chooser.wait_node("the route row " + second, lambda n: n.name == second and n.getRoleName() != "push button")
    chooser.expect_state(where, chosen, pyatspi.STATE_CHECKED, True, "checked once picked")
    chooser.expect_state(where, auto, pyatspi.STATE_CHECKED, False, "checked after a route was picked")
    key("Escape")
    wait_for("the picker closed", lambda: not chooser.nodes(lambda n: n.description == texts["auto_route_subtitle"]), 10)


def no_nested_twin(chooser, where, roles, names=None):
    """No node of roles (named one of names, when given), shown or scrolled out of view, holds
    below it another node of its role and name: a screen reader would read one control twice."""
    chooser.session.app.clear_cache()
    for outer in walk(chooser.session.app):
        role, name = role_of(outer), outer.name
        if role not in roles or not name or (names is not None and name not in names):
            continue
        twins = [node for node in walk(outer) if node != outer and role_of(node) == role and node.name == name]
        if twins:
            chooser.fault(where, "the %s %r holds %d more %s(s) of its name" % (role, name, len(twins), role))


def side_menu(chooser):
    texts, session = chooser.texts, chooser.session
    where = "side menu"
    click(chooser.wait_node("the menu button", lambda n: n.getRoleName() == "push button" and n.name == "Menu"))
    entry = chooser.wait_node("the home entry", lambda n: n.name == texts["connect"] and n.getRoleName() == "radio button")
    try:
        chooser.wait_node("the named menu", lambda n: n.name == texts["menu"] and n.getRoleName() == "panel", 3)
    except (Failure, KeyError):
        chooser.fault(where, "the menu is not on the bus as a panel named %r" % texts.get("menu", "(no name)"))
    chooser.expect_state(where, entry, pyatspi.STATE_CHECKED, True, "checked, the page shown")
    for other in ("store", "rewards", "settings"):
        node = chooser.wait_node("the entry " + texts[other], lambda n, t=texts[other]: n.name == t
                                 and n.getRoleName() == "radio button")
        chooser.expect_state(where, node, pyatspi.STATE_CHECKED, False, "checked while another page is shown")
    versions = chooser.nodes(lambda n: n.getRoleName() == "push button" and re.match(r"^v\d", n.name or ""))
    if not versions:
        chooser.fault(where, "no version button is on the bus")
    elif versions[0].description != texts["opens_about_description"]:
        chooser.fault(where, "the version button %r is described as %r, not as what it opens"
                      % (versions[0].name, versions[0].description))


def open_section(chooser, name):
    click(chooser.wait_node("the menu button", lambda n: n.getRoleName() == "push button" and n.name == "Menu"))
    click(chooser.wait_node("the entry " + name, lambda n: n.name == name and n.getRoleName() == "radio button"))
    wait_for("the menu closed", lambda: not chooser.nodes(lambda n: n.name == chooser.texts["settings"]
                                                          and n.getRoleName() == "radio button"), 10)
    chooser.session.settled(name)


def store_plan_tabs(chooser, names):
    """The store of an account without a plan, which offers every plan group in tabs."""
    where = "store"
    open_section(chooser, chooser.texts["store"])
    tabs = [chooser.wait_node("the plan tab " + name, lambda n, t=name: n.name == t
                              and n.getRoleName() in ("radio button", "page tab", "push button")) for name in names]
    for tab in tabs:
        chooser.expect_role(where, tab, ("radio button",))
    chooser.expect_state(where, tabs[0], pyatspi.STATE_CHECKED, True, "checked, the group shown")
    chooser.expect_state(where, tabs[1], pyatspi.STATE_CHECKED, False, "checked while another group is shown")
    click(tabs[1])
    chooser.expect_event(where, "object:state-changed:checked", names[1], 1)
    chooser.expect_event(where, "object:state-changed:checked", names[0], 0)
    chooser.expect_state(where, tabs[1], pyatspi.STATE_CHECKED, True, "checked once clicked")
    chooser.expect_state(where, tabs[0], pyatspi.STATE_CHECKED, False, "checked after another tab was clicked")
    # The menu's entry of the store is the checked one now.
    click(chooser.wait_node("the menu button", lambda n: n.getRoleName() == "push button" and n.name == "Menu"))
    entry = chooser.wait_node("the store entry", lambda n: n.name == chooser.texts["store"] and n.getRoleName() == "radio button")
    chooser.expect_state("side menu", entry, pyatspi.STATE_CHECKED, True, "checked, the page shown")
    home = chooser.wait_node("the home entry", lambda n: n.name == chooser.texts["connect"] and n.getRoleName() == "radio button")
    chooser.expect_state("side menu", home, pyatspi.STATE_CHECKED, False, "checked while the store is shown")
    key("Escape")


def redemption_options(chooser):
    where = "rewards"
    open_section(chooser, chooser.texts["rewards"])
    # An option reads its plan and its cost in points.
    options = chooser.nodes(lambda n: n.getRoleName() in ("radio button", "list item") and ", " in n.name)
    if not options:
        raise Failure("no redemption option is on the bus")
    option = options[0]
    chooser.expect_role(where, option, ("radio button",))
    chooser.expect_state(where, option, pyatspi.STATE_FOCUSABLE, True, "focusable")
    option.queryComponent().grabFocus()
    try:
        wait_for("the focus on the option", lambda: has(option, pyatspi.STATE_FOCUSED), 3)
    except Failure:
        chooser.fault(where, "%r does not take the focus" % option.name)
        return
    # The arrows stay within the options (one here), and Space picks the focused one.
    chooser.focus_moves_to(where, ["Down"], option.name)
    chooser.focus_moves_to(where, ["Up"], option.name)
    key("space")
    chooser.expect_state(where, option, pyatspi.STATE_CHECKED, True, "checked once picked")


def run(start_session):
    source = source_dir()
    texts = english_texts(source)
    scenario = sample_scenario(source)

    session = start_session(NO_SYSTEM_PROXY, scenario=scenario)
    chooser = Chooser(session, texts)
    session.sign_in()
    announcement = chooser.wait_node("the pop-up announcement", lambda n: n.getRoleName() == "dialog", 20)
    no_nested_twin(chooser, "pop-up announcement", ("dialog",), [announcement.name])
    session.close_popup_announcement()
    click(session.control("the connect control", ("push button",), named("Tap to connect"), 20))
    session.control("the connected state", ("push button",), lambda n: n.name.startswith("Connected - "), 20)
    chooser.events = StateEvents()
    route_picker(chooser)
    side_menu(chooser)
    key("Escape")
    redemption_options(chooser)
    open_section(chooser, texts["settings"])
    no_nested_twin(chooser, "settings", ("check box",))
    chooser.events.stop()
    session.processes.stop(session.client)
    session.processes.stop_all()

    # A second run whose account holds no plan: the store offers both plan groups in tabs.
    groups = scenario["routes"]["GET /plan-groups.json"]["json"]["groups"]
    groups["premium"] = SECOND_PLAN_GROUP
    scenario["routes"]["GET /v1/public/user/subscribe"]["json"]["data"].update({"list": [], "total": 0})
    shopper = start_session(NO_SYSTEM_PROXY, scenario=scenario, folder="noplan")
    store_chooser = Chooser(shopper, texts)
    shopper.sign_in()
    shopper.close_popup_announcement()
    shopper.settled("the home page")
    store_chooser.events = StateEvents()
    store_plan_tabs(store_chooser, [groups["standard"]["name"]["en"], SECOND_PLAN_GROUP["name"]["en"]])
    store_chooser.events.stop()

    faults = chooser.faults + store_chooser.faults
    if faults:
        raise Failure("a screen reader misses %d chosen thing(s):\n  " % len(faults) + "\n  ".join(faults))
    print("chosen: route rows, route-group and plan tabs, the side menu's entry and the redemption option;"
          " the version button described; no check box or dialog twice")


if __name__ == "__main__":
    sys.exit(main("e2e_screenreader_chosen", run))
