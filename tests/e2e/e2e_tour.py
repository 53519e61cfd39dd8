#!/usr/bin/env python3
"""Whole-program tour of the client, driven as a person would through the accessibility bus.

The same path a newcomer takes in the demo: sign in, see the subscription, connect, see every
route of the subscription in the picker and switch the route, disconnect, open every section
(store, rewards, announcements, website, support, settings), buy three months of a plan from the
sample catalogue at the price listed, redeem points for a month, upload the logs, then switch to
dark mode and to Simplified Chinese. Each step is checked where it lands: the requests the development panel received, the
engine's report (the selector PUT of the route switch), the links the client handed to the
recording xdg-open (atspi_session.py), the settings files, the texts and colours on screen, and
at the end the client's sealed log, which holds no warning from a QML file.

Needs an X display and a session bus: withDisplay.sh dbus-run-session -- python3 e2e_tour.py
Environment: QUMO_BUILD_DIR, QUMO_SOURCE_DIR. Exit 77 when pyatspi is missing.
"""

import configparser
import json
import re
import subprocess
import sys
import urllib.parse

from atspi_session import ACCOUNT, Failure, click, find, main, named, read_json, subscription_routes, wait_for
import pyatspi

SELECTOR_PATH = "/proxies/proxy"
NO_SYSTEM_PROXY = {
    "mode": "none", "autoconfig-url": "", "ignore-hosts": [],
    "http": {"host": "", "port": 0}, "https": {"host": "", "port": 0}, "socks": {"host": "", "port": 0},
}
# The support chat is a deployment setting; this one names a chat host under a test domain.
SUPPORT_CHAT_HOST = "chat.example.test"
SUPPORT_WEBSITE_ID = "00000000-0000-4000-8000-000000000001"
SUPPORT_SETTINGS = "[Support]\nchatHost=%s\nchatWebsiteId=%s\n" % (SUPPORT_CHAT_HOST, SUPPORT_WEBSITE_ID)
# Titles of the sample account's announcements, as the announcements page lists them.
SAMPLE_ANNOUNCEMENTS = ("Welcome", "Support hours", "Scheduled maintenance")


def read_ini(path):
    settings = configparser.ConfigParser(interpolation=None, strict=False)
    settings.optionxform = str
    settings.read(path, encoding="utf-8")
    return settings


def window_brightness(app):
    """The mean of red, green and blue (0-255) of a pixel of the page background, just inside the
    client window's lower left corner."""
    frame = find(app, ("frame",), lambda n: True)
    box = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pixel = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (box.x + 4, box.y + box.height - 4),
                            "-depth", "8", "txt:-"], capture_output=True, text=True, check=True).stdout
    match = re.search(r"\((\d+),(\d+),(\d+)", pixel.splitlines()[-1])
    if not match:
        raise Failure("no pixel read from the screen: %r" % pixel)
    return sum(int(v) for v in match.groups()) / 3


def sample_quote(source, body):
    """The price (hundredths) the sample panel quotes for a quote request's body."""
    with open(source + "/tests/fixtures/devpanel/sample.json", encoding="utf-8") as f:
        route = json.load(f)["routes"]["POST /v1/public/order/pre"]
    for case in route.get("cases", []):
        if all(body.get(key) == value for key, value in case["body"].items()):
            return case["json"]["data"]["price"]
    return route["json"]["data"]["price"]


def selector_puts(report):
    return [r for r in (report or {}).get("selector_requests", []) if r.get("path") == SELECTOR_PATH]


class Tour:
    def __init__(self, session):
        self.session = session
        self.control = session.control
        self.mark = 0

    # What the panel received since the last step.

    def step(self):
        """Starts a step: the requests it sends are those after this point."""
        self.mark = len(self.session.sent())

    def since(self):
        return self.session.sent()[self.mark:]

    def requests(self, method, path):
        return [r for r in self.since() if r.get("method") == method and r.get("path") == path]

    def expect(self, what, method, path, timeout=15):
        """Waits for the step's request to the path; returns the last one."""
        try:
            return wait_for(what, lambda: self.requests(method, path), timeout)[-1]
        except Failure:
            seen = ["%s %s" % (r.get("method"), r.get("path")) for r in self.since()]
            raise Failure("%s: no %s %s among %r" % (what, method, path, seen))

    @staticmethod
    def body(request):
        body = request.get("body", "")
        return json.loads(body) if isinstance(body, str) and body else body

    @staticmethod
    def query(request):
        return dict(urllib.parse.parse_qsl(request.get("query", "")))

    # Controls

    def button(self, what, name, timeout=20):
        return self.control(what, ("push button",), named(name), timeout)

    def open_section(self, entry):
        click(self.button("the menu button", "Menu"))
        click(self.control("the menu entry " + entry, ("radio button",), named(entry), 10))
        # The menu is gone once its entries are.
        wait_for("the menu closed", lambda: find(self.session.app, ("push button",), named("Log Out")) is None, 10)
        self.session.settled(entry)

    def opened_since(self, count, what):
        links = wait_for(what, lambda: self.session.opened_links()[count:], 10)
        for link in links:
            if urllib.parse.urlsplit(link).scheme not in ("http", "https"):
                raise Failure("the client opened %r, which is not an http(s) link" % link)
        return links


def sign_in_and_see_subscriptions(tour):
    session = tour.session
    tour.step()
    session.sign_in()
    tour.control("the connect control", ("push button",), named("Tap to connect"), 20)
    session.settled("the subscriptions page")
    login = tour.expect("the login", "POST", "/v1/auth/login")
    if tour.body(login).get("email") != ACCOUNT[0]:
        raise Failure("the login carried %r, not the typed account" % tour.body(login).get("email"))
    tour.expect("the subscription list", "GET", "/v1/public/user/subscribe")
    tour.expect("the subscription content", "GET", "/api/subscribe")
    # The account's subscription is summed up on the home page.
    tour.control("the subscription summary", ("panel",), lambda n: n.name.startswith("Standard "), 10)
    popup = tour.expect("the pop-up announcements", "GET", "/v1/public/announcement/list")
    if tour.query(popup).get("popup") != "true":
        raise Failure("the start-up announcements were asked for without popup=true: %r" % popup.get("query"))
    session.close_popup_announcement()


def connect_switch_route_disconnect(tour):
    session = tour.session
    report = lambda: read_json(session.engine_report)
    click(tour.button("the connect control", "Tap to connect"))
    tour.control("the connected state", ("push button",), lambda n: n.name.startswith("Connected - "), 20)
    first = wait_for("a running engine with a selector PUT",
                     lambda: report() if (report() or {}).get("state_name") == "running" and selector_puts(report())
                     else None, 10)
    puts_before = len(selector_puts(first))
    current = first["selectors"]["proxy"]["now"]

    # The route picker lists every route of the sample subscription; another one is taken over
    # the engine's API.
    click(tour.control("the route picker", ("push button",), named("Auto Select"), 10))
    routes = subscription_routes(session.source)
    for route in routes:
        tour.control("the route %r in the picker" % route, ("radio button",), named(route), 10)
    # A route's row, not the automatic row or a group tab, which are radio buttons too.
    row = wait_for("another route in the picker",
                   lambda: find(session.app, ("radio button",), lambda n: n.name in routes and n.name != current), 10)
    chosen = row.name
    click(row)

    def put_for_chosen():
        puts = selector_puts(report())[puts_before:]
        return [p for p in puts if json.loads(p.get("body") or "{}").get("name") == chosen]
    put = wait_for("the selector PUT for %r" % chosen, put_for_chosen, 15)[-1]
    if put.get("status") != 204 or report()["selectors"]["proxy"]["now"] != chosen:
        raise Failure("the engine did not take %r: status %r, now %r"
                      % (chosen, put.get("status"), report()["selectors"]["proxy"]["now"]))
    connected = tour.control("the connected state over " + chosen, ("push button",),
                             lambda n: n.name.startswith("Connected - "), 10)

    click(connected)
    tour.control("the disconnected state", ("push button",), named("Tap to connect"), 15)
    wait_for("a stopped engine", lambda: (report() or {}).get("state_name") == "stopped", 10)
    restored = read_json(session.system_proxy)
    if restored != NO_SYSTEM_PROXY:
        raise Failure("the system proxy store was not restored: %r" % restored)
    return current, chosen


def buy_a_plan(tour):
    session = tour.session
    tour.step()
    tour.open_section("Store")
    tour.expect("the store's site configuration", "GET", "/v1/common/site/config")
    tour.expect("the plan catalogue", "GET", "/v1/public/subscribe/list")
    tour.expect("the payment methods", "GET", "/v1/public/portal/payment-method")

    # The sample account holds the Standard plan: its three-month option, after the no-refund
    # terms, quoted at the price the option is listed at.
    plan = tour.control("the three-month plan", ("radio button", "push button"),
                        lambda n: n.name.startswith("3 Months, "))
    listed = plan.name.split(", ", 1)[1]
    tour.step()
    click(plan)
    tour.control("the no-refund terms", ("dialog",), named("Non-Refundable Policy Acknowledgement"), 10)
    click(tour.button("the terms' acknowledgement", "I Acknowledge and Agree to These Terms", 10))
    tour.button("the checkout's purchase button", "Purchase", 10)
    quote = tour.body(tour.expect("the quote", "POST", "/v1/public/order/pre"))
    if quote.get("subscribe_id") != 1 or quote.get("quantity") != 3:
        raise Failure("the quote asked for %r, not three months of plan 1" % quote)
    quoted = sample_quote(session.source, quote)
    if listed != "¥%.2f" % (quoted / 100):
        raise Failure("three months are listed at %s and quoted at ¥%.2f" % (listed, quoted / 100))

    links_before = len(session.opened_links())
    click(tour.button("the purchase button", "Purchase"))
    # Holding the plan, the account renews it; a new plan would be a purchase.
    orders = wait_for("the order", lambda: tour.requests("POST", "/v1/public/order/renewal")
                      or tour.requests("POST", "/v1/public/order/purchase"), 15)
    order = tour.body(orders[-1])
    if order.get("payment") != quote.get("payment") or order.get("quantity") != 3:
        raise Failure("the order %r differs from the quote %r" % (order, quote))
    checkout = tour.body(tour.expect("the checkout", "POST", "/v1/public/portal/order/checkout"))
    order_no = checkout.get("orderNo")
    if not order_no:
        raise Failure("the checkout named no order: %r" % checkout)
    links = tour.opened_since(links_before, "the payment link in the browser")
    if not any(link.startswith("https://127.0.0.1:%s/payment/checkout?" % session.port) for link in links):
        raise Failure("the browser was handed %r, not the panel's checkout link" % links)

    # The overlay polls the order until the panel answers paid (the sample answers pending first).
    paid = tour.control("the payment's paid state", ("dialog", "panel"), named("Payment successful"), 20)
    statuses = [r for r in tour.requests("GET", "/v1/public/order/detail") if tour.query(r).get("order_no") == order_no]
    if len(statuses) < 2:
        raise Failure("paid after %d status polls; the sample answers pending first" % len(statuses))
    click(wait_for("the paid state's OK button", lambda: find(paid, ("push button",), named("OK"))
                   or find(session.app, ("push button",), named("OK")), 5))
    tour.expect("the subscriptions refreshed after paying", "GET", "/v1/public/user/subscribe")
    return order_no


def open_the_other_sections(tour):
    session = tour.session
    tour.step()
    tour.open_section("Rewards")
    tour.expect("the account's invitation details", "GET", "/v1/public/user/info")
    redeem_points(tour)

    tour.step()
    tour.open_section("Announcement")
    listed = tour.expect("the announcements list", "GET", "/v1/public/announcement/list")
    if tour.query(listed).get("popup") == "true":
        raise Failure("the announcements page asked for pop-ups only")
    for title in SAMPLE_ANNOUNCEMENTS:
        tour.button("the announcement " + title, title, 10)

    tour.open_section("Official Site")
    links_before = len(session.opened_links())
    click(tour.button("the website button", "Open Website"))
    links = tour.opened_since(links_before, "the website in the browser")
    if links[-1] != "https://127.0.0.1:%s/" % session.port:
        raise Failure("the website button opened %r, not the version document's update page" % links[-1])

    tour.open_section("Support")
    links_before = len(session.opened_links())
    click(tour.button("the support chat button", "Open support chat"))
    chat = urllib.parse.urlsplit(tour.opened_since(links_before, "the support chat in the browser")[-1])
    fields = dict(urllib.parse.parse_qsl(chat.query))
    if chat.scheme != "https" or chat.hostname != SUPPORT_CHAT_HOST or fields.get("website_id") != SUPPORT_WEBSITE_ID:
        raise Failure("the support chat opened %r" % chat.geturl())
    if fields.get("user_email") != ACCOUNT[0]:
        raise Failure("the support chat does not name the signed-in account: %r" % fields)


def redeem_points(tour):
    """The sample account's points buy a month of its plan, paid from the balance."""
    session = tour.session
    click(tour.control("the reward option", ("radio button",), lambda n: n.name.startswith("Monthly Pass, "), 10))
    tour.step()
    click(tour.button("the redeem button", "Redeem", 10))
    drawer = tour.control("the redemption drawer", ("dialog",), lambda n: find(n, ("push button",), named("Redeem")), 10)
    click(find(drawer, ("push button",), named("Redeem")))
    renewal = tour.body(tour.expect("the points order", "POST", "/v1/public/order/renewal"))
    if renewal.get("payment") != 1 or renewal.get("quantity") != 1:
        raise Failure("the points order was %r, not one unit paid from the balance" % renewal)
    tour.expect("the points order's checkout", "POST", "/v1/public/portal/order/checkout")
    tour.control("the redemption's success", ("label", "static", "alert"), named("Redeemed"), 10)
    tour.expect("the points read again", "GET", "/v1/public/user/info")
    # The drawer slides away; until it has gone, its dimmed cover takes the clicks on the page.
    wait_for("the redemption drawer gone", lambda: find(session.app, ("dialog",), lambda n: True) is None, 10)


def upload_logs(tour):
    session = tour.session
    frame = find(session.app, ("frame",), lambda n: True)
    box = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    # The diagnostics are further down the page.
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2)],
                   check=True)
    subprocess.run(["xdotool", "click", "--repeat", "15", "--delay", "30", "5"], check=True)
    row = tour.button("the Upload Logs row", "Upload Logs", 10)
    tour.step()
    click(row)
    click(tour.button("the upload's confirmation", "Confirm", 10))
    upload = tour.expect("the log upload", "PUT", "/log-upload", 20)
    if not upload.get("bodyBase64") and not upload.get("body"):
        raise Failure("the log upload carried nothing")
    tour.control("the upload's success", ("dialog",), named("Upload Logs"), 10)
    tour.control("the upload's success text", ("label", "static"), named("Logs uploaded successfully."), 10)
    click(tour.button("the success notice's OK button", "OK", 5))
    subprocess.run(["xdotool", "click", "--repeat", "15", "--delay", "30", "4"], check=True)


def switch_theme_and_language(tour):
    session = tour.session
    theme_store = session.work + "/config/qumo/qumo.conf"
    tour.open_section("Settings")
    upload_logs(tour)
    light = window_brightness(session.app)
    click(tour.control("the dark mode choice", ("radio button",), named("Dark Mode")))
    wait_for("the dark mode choice in qumo.conf",
             lambda: read_ini(theme_store).get("Theme", "darkMode", fallback="") == "true", 10)
    # It took: the page background turns dark.
    wait_for("a dark page background (it was %d)" % light,
             lambda: light > 200 and window_brightness(session.app) < 80, 5, 0.2)

    click(tour.control("the Simplified Chinese choice", ("radio button",), named("简体中文")))
    wait_for("the language choice in qumo.ini",
             lambda: read_ini(session.ini).get("Language", "language", fallback="") == "zh", 10)
    # The visible texts follow: the menu's entries read in Chinese.
    click(tour.button("the menu button in Chinese", "菜单"))
    tour.control("the settings entry in Chinese", ("radio button",), named("设置"), 10)
    tour.control("the store entry in Chinese", ("radio button",), named("商店"), 10)
    if find(session.app, ("radio button",), named("Settings")):
        raise Failure("the menu still reads English after switching to Simplified Chinese")


def run(start_session):
    session = start_session(NO_SYSTEM_PROXY, settings=SUPPORT_SETTINGS)
    tour = Tour(session)
    sign_in_and_see_subscriptions(tour)
    first, chosen = connect_switch_route_disconnect(tour)
    order_no = buy_a_plan(tour)
    open_the_other_sections(tour)
    switch_theme_and_language(tour)
    if session.client.poll() is not None:
        raise Failure("the client ended during the tour with %r" % session.client.returncode)
    # Every page was shown on the way, and none of them raised a QML warning.
    log = session.log()
    if "[Main] Entering event loop" not in "\n".join(log):
        raise Failure("the client's log lacks its start-up lines")
    warnings = session.qml_warnings()
    if warnings:
        raise Failure("the QML module raised warnings on the tour:\n" + "\n".join(warnings))
    print("toured: route %r then %r, order %s paid, every section opened, dark mode and 简体中文 kept"
          % (first, chosen, order_no))


if __name__ == "__main__":
    sys.exit(main("e2e_tour", run))
