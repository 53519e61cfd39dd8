import QtQuick
import QtTest
import appclient

// Keyboard use of the shell and the home page: what Tab reaches and in which order, what
// Space and Enter do there, the focus ring, and that nothing hidden takes the focus.
TestCase {
    id: testCase
    name: "Keyboard"
    width: 420
    height: 860
    visible: true
    when: windowShown

    readonly property var subA: ({ id_string: "11", url: "https://sub.example/a", name: "Plan A", tier: "vip",
                                   has_remaining_traffic: true, traffic: 1073741824 })

    Component {
        id: viewComponent
        MainView { width: 420; height: 860 }
    }

    function init() {
        auth.isLoggedIn = true
        auth.isInitializing = false
        service.isConnected = false
        service.isConnecting = false
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionCleanupRequired = false
        service.connectedSubscription = ""
        service.connectedSubscriptionIdString = ""
        service.hasPrivileges = true
        service.selectResult = true
        service.calls = []
        appConfig.tunEnabled = false
        subscribeHandler.subscriptions = [subA]
        subscribeHandler.hasFetchedNodes = true
        subscribeHandler.isLoading = false
        subscribeHandler.routeAvailable = true
        subscribeHandler.nodes = [{ name: "vip|us", section: "vip", groupId: "vip", groupLabel: "VIP",
                                    groupTranslationKey: "vip_premium_route", enabled: true }]
        subscribeHandler.clusterTags = ({ "vip|us": "vip-us-1" })
    }

    function createView() {
        const view = createTemporaryObject(viewComponent, testCase)
        verify(view !== null, "MainView loads")
        tryCompare(findChild(view, "menuOverlay"), "initialized", true)
        frameWaiter.waitForFrame(view)
        return view
    }

    function find(parent, name) {
        const item = findChild(parent, name)
        verify(item !== null, name + " exists")
        return item
    }

    function within(item, ancestor) {
        for (let p = item; p; p = p.parent) {
            if (p === ancestor)
                return true
        }
        return false
    }

    // The focus ring drawn in item (a control's background).
    function ringIn(item) {
        if (item.hasOwnProperty("shown") && item.hasOwnProperty("control"))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = ringIn(item.children[i])
            if (found)
                return found
        }
        return null
    }

    // The objectNames of the items that Tab visits, once round from the current focus.
    function tabChain(view, presses) {
        const names = []
        for (let i = 0; i < presses; ++i) {
            keyClick(Qt.Key_Tab)
            const item = view.Window.activeFocusItem
            names.push(item ? item.objectName : "")
        }
        return names
    }

    function test_closedMenuTakesNoFocus() {
        const view = createView()
        const menu = find(view, "menuOverlay")
        find(view, "menuButton").forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 30; ++i) {
            keyClick(Qt.Key_Tab)
            const item = view.Window.activeFocusItem
            verify(!item || !within(item, menu), "Tab " + i + " stays out of the closed menu: " + (item ? item.objectName : ""))
        }
    }

    function test_openMenuKeepsTheFocus() {
        const view = createView()
        const menu = find(view, "menuOverlay")
        find(view, "menuButton").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        verify(view.showingMenu)
        tryCompare(menu, "openFraction", 1, 2000)
        for (let i = 0; i < 20; ++i) {
            keyClick(Qt.Key_Tab)
            const item = view.Window.activeFocusItem
            verify(item && within(item, menu), "Tab " + i + " stays in the open menu: " + (item ? item.objectName : ""))
        }
        keyClick(Qt.Key_Escape)
        verify(!view.showingMenu, "Escape closes the menu")
        compare(view.Window.activeFocusItem, find(view, "menuButton"), "the focus is back on the menu button")
    }

    // A section chosen in the menu with the keyboard: the focus goes to the page's heading (a
    // screen reader says the page's name, also where the page has nothing to Tab to), not back
    // to the menu button, and Tab goes on into the page.
    function test_chosenSectionFocusesItsHeading_data() {
        return [
            { tag: "home", entry: "connectButton", heading: "headerTitle_connect", page: "subscriptionsPage" },
            { tag: "settings", entry: "settingsButton", heading: "headerTitle_settings", page: "settingsPage" },
            { tag: "rewards", entry: "rewardButton", heading: "headerTitle_rewards", page: "rewardPage" },
            { tag: "support, nothing to Tab to", entry: "ticketButton", heading: "headerTitle_tickets", page: "" }
        ]
    }
    function test_chosenSectionFocusesItsHeading(data) {
        const view = createView()
        const menu = find(view, "menuOverlay")
        find(view, "menuButton").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryCompare(menu, "openFraction", 1, 2000)
        find(view, data.entry).forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        const heading = find(view, data.heading)
        tryCompare(view.Window, "activeFocusItem", heading, 2000, "the page's heading takes the focus")
        compare(heading.Accessible.role, Accessible.Heading)
        tryCompare(menu, "openFraction", 0, 2000)
        compare(view.Window.activeFocusItem, heading, "and keeps it as the menu slides out")
        if (data.page === "")
            return
        keyClick(Qt.Key_Tab)
        const next = view.Window.activeFocusItem
        verify(next && next.visible && within(next, view[data.page]),
               "Tab goes on into the page: " + (next ? next.objectName : "nothing"))
    }

    // Signed in from the sign-in or the registration page: the focus leaves the hidden page's
    // field for the home page's first control.
    function test_signedInFocusesTheHomePage_data() {
        return [
            { tag: "sign-in", page: "login", loginSignal: true },
            { tag: "Create Account", page: "register", loginSignal: false }
        ]
    }
    function test_signedInFocusesTheHomePage(data) {
        auth.isLoggedIn = false
        const view = createView()
        if (data.page === "login")
            view.showLoginPage()
        else
            view.showRegisterPage()
        const authView = data.page === "login" ? view.loginView : view.registerView
        const field = authView.nextItemInFocusChain(true)
        verify(within(field, authView))
        field.forceActiveFocus(Qt.TabFocusReason)
        auth.isLoggedIn = true
        if (data.loginSignal)
            auth.loginSucceeded()
        tryVerify(function () { return within(view.Window.activeFocusItem, view.subscriptionsPage) }, 2000,
                  "the home page takes the focus, not " + view.Window.activeFocusItem)
        const focused = view.Window.activeFocusItem
        verify(focused.visible && focused.activeFocusOnTab, "on a control: " + focused.objectName)
        verify(!within(focused, authView))
    }

    function test_homeTabOrderReachesTheConnectControlAndTheRouteEntry() {
        const view = createView()
        find(view, "menuButton").forceActiveFocus(Qt.TabFocusReason)
        const chain = tabChain(view, 6)
        const power = chain.indexOf("powerMouseArea")
        const entry = chain.indexOf("nodeSelectorArea")
        verify(power >= 0, "the connect control takes the focus: " + chain)
        verify(entry > power, "then the route entry: " + chain)
    }

    function test_spaceAndEnterActivateTheHomeControls_data() {
        return [
            { tag: "connect, space", name: "powerMouseArea", key: Qt.Key_Space },
            { tag: "connect, enter", name: "powerMouseArea", key: Qt.Key_Return },
            { tag: "route entry, space", name: "nodeSelectorArea", key: Qt.Key_Space },
            { tag: "route entry, enter", name: "nodeSelectorArea", key: Qt.Key_Enter }
        ]
    }
    function test_spaceAndEnterActivateTheHomeControls(data) {
        const view = createView()
        const control = find(view.subscriptionsPage, data.name)
        control.forceActiveFocus(Qt.TabFocusReason)
        verify(control.activeFocus)
        keyClick(data.key)
        if (data.name === "powerMouseArea")
            verify(service.calls.indexOf("ToggleConnection") >= 0, "the connect control connects: " + service.calls)
        else
            verify(view.subscriptionsPage.nodePickerOpen, "the route entry opens the picker")
    }

    function test_focusRingOnTheHomeControls_data() {
        return [
            { tag: "connect", name: "powerMouseArea", ring: "powerFocusRing", color: "textColor" },
            { tag: "route entry", name: "nodeSelectorArea", ring: "nodeSelectorButtonFocusRing", color: "focusRingColor" }
        ]
    }
    function test_focusRingOnTheHomeControls(data) {
        const view = createView()
        const control = find(view.subscriptionsPage, data.name)
        const ring = find(view.subscriptionsPage, data.ring)
        verify(!ring.visible)
        control.forceActiveFocus(Qt.TabFocusReason)
        verify(ring.visible)
        compare(ring.border.color, Theme[data.color])
    }

    function test_emptyStateTabOrder() {
        subscribeHandler.subscriptions = []
        const view = createView()
        find(view, "menuButton").forceActiveFocus(Qt.TabFocusReason)
        const chain = tabChain(view, 8)
        const free = chain.indexOf("freeTimeButtonTap")
        const card = chain.indexOf("summaryCardTap")
        const power = chain.indexOf("emptyPowerMouseArea")
        const entry = chain.indexOf("emptyNodeSelectorArea")
        verify(free >= 0 && card > free && power > card && entry > power,
               "free time, the plan card, the connect control, then the store entry: " + chain)
        const freeArea = find(view.subscriptionsPage, "freeTimeButtonTap")
        freeArea.forceActiveFocus(Qt.TabFocusReason)
        subscribeHandler.calls = []
        keyClick(Qt.Key_Return)
        compare(subscribeHandler.calls, ["claimFreeSubscription"])
        find(view.subscriptionsPage, "summaryCardTap").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(view.currentSection, Sections.store, "the plan card leads to the store")
    }

    function test_routePickerKeyboard() {
        const view = createView()
        const page = view.subscriptionsPage
        const entry = find(page, "nodeSelectorArea")
        entry.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        verify(page.nodePickerOpen)
        const sheet = find(page, "nodePickerPage")
        verify(within(view.Window.activeFocusItem, sheet), "the focus moves into the picker")
        const back = find(sheet, "nodePickerBackButton")
        verify(back.activeFocus)
        verify(ringIn(back.background).visible, "the Back button the picker focused for the keyboard shows its ring")
        const chain = tabChain(view, 12)
        for (const name of chain)
            verify(name !== "powerMouseArea" && name !== "nodeSelectorArea", "nothing under the picker takes the focus: " + chain)
        verify(chain.indexOf("autoRouteArea") >= 0, "Tab reaches the automatic route: " + chain)
        verify(chain.indexOf("nodePickerMouseArea") > chain.indexOf("autoRouteArea"), "then the countries: " + chain)
        keyClick(Qt.Key_Escape)
        verify(!page.nodePickerOpen, "Escape closes the picker")
        tryCompare(view.Window, "activeFocusItem", entry, 1000, "the focus is back on the route entry")
    }

    function test_routeRowTakesEnter() {
        const view = createView()
        const page = view.subscriptionsPage
        page.openNodePicker(0, subA.url)
        const row = find(find(page, "routeCountryList"), "nodePickerMouseArea")
        row.forceActiveFocus(Qt.TabFocusReason)
        service.calls = []
        keyClick(Qt.Key_Enter)
        verify(!page.nodePickerOpen, "the chosen route closes the picker")
        verify(service.calls.some(call => call.indexOf("selectSubscriptionRoute:") === 0), "and connects on it: " + service.calls)
    }

    // Every dialog and sheet closes on Escape, wherever the focus was before it opened.
    function test_dialogsCloseOnEscape_data() {
        return [
            { tag: "about", name: "aboutDialog", page: false },
            { tag: "no remaining traffic", name: "noRemainingTrafficDialog", page: true },
            { tag: "VIP upgrade", name: "vipUpgradeDialog", page: true },
            { tag: "password prompt", name: "elevationDialog", page: true }
        ]
    }
    function test_dialogsCloseOnEscape(data) {
        const view = createView()
        find(view, "menuButton").forceActiveFocus(Qt.TabFocusReason)
        const dialog = find(data.page ? view.subscriptionsPage : view, data.name)
        dialog.open()
        tryCompare(dialog, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
    }

    // The about dialog from the open menu: Return on the version line opens it with the focus
    // on its close button, Tab walks its links and back in order, Return opens a link, and Escape closes only the dialog
    // and gives the focus back to the version line, with its ring.
    function test_aboutDialogFromTheKeyboard() {
        const originalHandler = LinkOpener.handler
        const originalUrl = versionChecker.updateUrl
        const opened = []
        LinkOpener.handler = function (url) { opened.push(url); return true }
        try {
            versionChecker.updateUrl = "https://qumo.example/"
            const view = createView()
            find(view, "menuButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            verify(view.showingMenu)
            tryCompare(find(view, "menuOverlay"), "openFraction", 1, 2000)
            const version = find(view, "versionTap")
            version.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            const about = find(view, "aboutDialog")
            tryCompare(about, "opened", true)
            tryCompare(view.Window, "activeFocusItem", find(view, "aboutCloseButton"))
            compare(tabChain(view, 3), ["termsRow", "privacyRow", "aboutCloseButton"])
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Return)
            compare(opened, ["https://qumo.example/en/docs/terms-of-service"])
            keyClick(Qt.Key_Escape)
            tryCompare(about, "visible", false)
            verify(view.showingMenu, "the menu under the dialog stays open")
            compare(view.Window.activeFocusItem, version, "the focus is back on the version line")
            verify(find(view, "versionTap").visualFocus)
            keyClick(Qt.Key_Escape)
            verify(!view.showingMenu, "the next Escape closes the menu")
            compare(view.Window.activeFocusItem, find(view, "menuButton"))
        } finally {
            LinkOpener.handler = originalHandler
            versionChecker.updateUrl = originalUrl
        }
    }

    Component { id: messageComponent; MessageDialog { messageText: "Text" } }
    Component { id: announcementComponent; AnnouncementDialog { title: "News"; bodyText: "Body" } }
    Component { id: aboutComponent; AboutDialog {} }
    Component { id: closeChoiceComponent; CloseChoiceOverlay { width: 420; height: 860 } }

    // The buttons with a cross close their dialog, and say so. Tab reaches each of them.
    function test_dismissButtonsAreNamedClose_data() {
        return [
            { tag: "message", component: messageComponent, button: "messageCloseButton" },
            { tag: "announcement", component: announcementComponent, button: "announcementCloseButton" },
            { tag: "about", component: aboutComponent, button: "aboutCloseButton" },
            { tag: "close choice", component: closeChoiceComponent, button: "closeChoiceDismissButton" }
        ]
    }
    function test_dismissButtonsAreNamedClose(data) {
        const dialog = createTemporaryObject(data.component, testCase)
        verify(dialog !== null)
        const dismissed = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "dismissRequested" })
        dialog.open()
        tryCompare(dialog, "opened", true)
        const button = find(dialog.contentItem, data.button)
        let reached = false
        for (let i = 0; i < 8 && !reached; ++i) {
            keyClick(Qt.Key_Tab)
            reached = testCase.Window.activeFocusItem === button
        }
        verify(reached, "Tab reaches the close button")
        compare(button.Accessible.name, Translations.t("close"))
        keyClick(Qt.Key_Space)
        if (data.component === closeChoiceComponent)
            compare(dismissed.count, 1, "the overlay asks its window to dismiss it")
        else
            tryCompare(dialog, "visible", false)
    }
    Component { id: spyComponent; SignalSpy {} }

    Component { id: openerComponent; OutlinedButton { text: "Open"; width: 120; height: 44 } }
    Component { id: updateComponent; AppUpdateDialog {} }
    Component { id: uploadLogsComponent; UploadLogsDialog { canConfirm: true } }
    Component { id: noRefundComponent; NoRefundDialog {} }
    Component { id: storeChoiceComponent; StoreChoiceDialog { titleText: "Title"; messageText: "Text" } }
    Component { id: passwordComponent; PasswordDialog {} }
    Component { id: drawerComponent; PlanCheckoutDrawer {} }
    Component {
        id: cancellableCloseChoiceComponent
        CloseChoiceOverlay { width: 420; height: 860; onDismissRequested: close() }
    }

    function rows(components) {
        const result = []
        for (const tag in components)
            result.push({ tag: tag, component: components[tag] })
        return result
    }

    // Every dialog and drawer of the window closes on Escape and gives the keyboard focus back
    // to the control that opened it, with its ring.
    function test_escapeGivesTheFocusBack_data() {
        return rows({ "message": messageComponent, "announcement": announcementComponent, "about": aboutComponent,
                      "update": updateComponent, "log upload": uploadLogsComponent, "no refund": noRefundComponent,
                      "store choice": storeChoiceComponent, "password prompt": passwordComponent,
                      "checkout drawer": drawerComponent, "close choice": cancellableCloseChoiceComponent })
    }
    function test_escapeGivesTheFocusBack(data) {
        const opener = createTemporaryObject(openerComponent, testCase)
        const dialog = createTemporaryObject(data.component, testCase)
        opener.forceActiveFocus(Qt.TabFocusReason)
        dialog.open()
        tryCompare(dialog, "opened", true)
        verify(!opener.activeFocus, "the dialog takes the focus")
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(testCase.Window.activeFocusItem, opener)
        verify(opener.visualFocus, "the opener shows its ring again")
    }

    // Every dialog and drawer moves the keyboard focus onto a control inside it as it opens:
    // its own item takes the keys without an accessibility focus event, so a screen reader
    // would stay on the control below. Closed again with the opener gone, the focus goes to
    // the window's first control rather than nowhere.
    function test_dialogsTakeTheFocusInAndHandItOn_data() {
        return test_escapeGivesTheFocusBack_data()
    }
    function test_dialogsTakeTheFocusInAndHandItOn(data) {
        const first = createTemporaryObject(openerComponent, testCase)
        const opener = createTemporaryObject(openerComponent, testCase, { x: 200 })
        const dialog = createTemporaryObject(data.component, testCase)
        opener.forceActiveFocus(Qt.TabFocusReason)
        dialog.open()
        tryCompare(dialog, "opened", true)
        const box = dialog.contentItem.parent
        const inside = () => {
            const item = testCase.Window.activeFocusItem
            return item !== null && item !== box && item.activeFocusOnTab && isInside(item, box)
        }
        tryVerify(inside, 2000, "the focus is on a control inside, not on " + testCase.Window.activeFocusItem)
        opener.visible = false
        dialog.close()
        tryCompare(dialog, "visible", false)
        tryCompare(testCase.Window, "activeFocusItem", first)
    }

    function isInside(item, ancestor) {
        for (let node = item; node; node = node.parent) {
            if (node === ancestor)
                return true
        }
        return false
    }

    Component {
        id: paymentOverlayComponent
        Item {
            width: 420
            height: 860
            property alias overlay: overlay
            OutlinedButton { objectName: "storeButton"; text: "Plan"; width: 120; height: 44 }
            StorePaymentOverlay { id: overlay; title: "Payment in progress"; message: "Preparing" }
        }
    }
    Component {
        id: blockerComponent
        Item {
            width: 420
            height: 860
            property alias blocker: blocker
            OutlinedButton { objectName: "pageButton"; text: "Page"; width: 120; height: 44 }
            VersionBlocker {
                id: blocker
                anchors.fill: parent
                visible: false
                versions: QtObject {
                    property bool updateAvailable: false
                    property string downloadUrl: ""
                    property string updateUrl: "https://qumo.example/"
                    property string currentVersion: "1.0.0"
                    property string minimumVersion: "2.0.0"
                }
            }
        }
    }

    // The overlays that cover the window are dialogs on the bus, named and described by what
    // they show; they take the focus as they appear (the payment overlay onto itself while its
    // state has no button), keep it inside while shown, and give it back as they go.
    function test_coveringOverlaysTakeTheFocus() {
        const host = createTemporaryObject(paymentOverlayComponent, testCase)
        const store = find(host, "storeButton")
        const overlay = host.overlay
        store.forceActiveFocus(Qt.TabFocusReason)
        compare(overlay.Accessible.role, Accessible.Dialog)
        compare(overlay.Accessible.name, "Payment in progress")
        compare(overlay.Accessible.description, "Preparing")
        overlay.paymentState = "creating"
        overlay.open = true
        tryCompare(testCase.Window, "activeFocusItem", overlay)
        store.forceActiveFocus()
        tryCompare(testCase.Window, "activeFocusItem", overlay, 2000, "nothing under the overlay keeps the focus")
        overlay.paymentState = "waiting"
        tryCompare(testCase.Window, "activeFocusItem", find(overlay, "paymentReturnButton"))
        overlay.paymentState = "success"
        tryCompare(testCase.Window, "activeFocusItem", find(overlay, "paymentOkButton"))
        overlay.open = false
        tryCompare(testCase.Window, "activeFocusItem", store)

        const page = createTemporaryObject(blockerComponent, testCase)
        page.blocker.visible = true
        compare(page.blocker.Accessible.role, Accessible.Dialog)
        compare(page.blocker.Accessible.description, Translations.t("update_required_message"))
        tryCompare(testCase.Window, "activeFocusItem", find(page.blocker, "blockerDownloadButton"))
    }

    Component {
        id: closeChoiceHostComponent
        CloseChoiceOverlay {
            width: 420
            height: 860
            property var log: []
            onBehaviorChosen: function (behavior) { selectedBehavior = behavior; log.push(behavior) }
            onDismissRequested: { log.push("dismiss"); close() }
            onApplyRequested: log.push("apply")
        }
    }

    // The focus ring that shows `control`'s keyboard focus, wherever in it the ring is drawn.
    function ringOf(control, item) {
        const node = item === undefined ? control : item
        if (node !== control && node.hasOwnProperty("ringColor") && node.control === control)
            return node
        const children = node.children ? node.children : []
        for (let i = 0; i < children.length; ++i) {
            const ring = ringOf(control, children[i])
            if (ring)
                return ring
        }
        return node === control && control.background ? ringOf(control, control.background) : null
    }

    // The close choice from the keyboard: it opens with the focus on its close button, Tab walks
    // both options, the box, OK and back in order, each with its ring; the arrows move between the options without choosing;
    // Space, Return and Enter choose an option and toggle the box; Return on OK applies; Escape
    // dismisses it and gives the focus back to the control that had it.
    function test_closeChoiceFromTheKeyboard() {
        const opener = createTemporaryObject(openerComponent, testCase)
        const overlay = createTemporaryObject(closeChoiceHostComponent, testCase)
        opener.forceActiveFocus(Qt.TabFocusReason)
        overlay.open()
        tryCompare(overlay, "opened", true)
        const order = ["closeChoiceDismissButton", "minimizeToTrayOption", "exitAppOption", "rememberCloseChoice",
                       "closeChoiceOkButton"]
        tryCompare(testCase.Window, "activeFocusItem", find(overlay.contentItem, order[0]))
        compare(tabChain(testCase, 5), order.slice(1).concat([order[0]]))
        for (const name of order.slice(1)) {
            const control = find(overlay.contentItem, name)
            control.forceActiveFocus(Qt.TabFocusReason)
            const ring = ringOf(control)
            verify(ring && ring.visible, name + " shows its focus ring")
        }

        const minimize = find(overlay.contentItem, "minimizeToTrayOption")
        const exit = find(overlay.contentItem, "exitAppOption")
        minimize.forceActiveFocus(Qt.TabFocusReason)
        const moves = [ [Qt.Key_Down, exit], [Qt.Key_Up, minimize], [Qt.Key_Right, exit], [Qt.Key_Left, minimize] ]
        for (const move of moves) {
            keyClick(move[0])
            compare(testCase.Window.activeFocusItem, move[1])
            verify(ringOf(move[1]).visible)
        }
        compare(overlay.log, [], "the arrows only move")
        const choices = [ [Qt.Key_Down, Qt.Key_Space, "exit"], [Qt.Key_Up, Qt.Key_Return, "tray"],
                          [Qt.Key_Down, Qt.Key_Enter, "exit"] ]
        for (const choice of choices) {
            keyClick(choice[0])
            keyClick(choice[1])
            compare(overlay.selectedBehavior, choice[2])
        }
        compare(overlay.log, ["exit", "tray", "exit"])
        compare(exit.Accessible.checked, true)

        const remember = find(overlay.contentItem, "rememberCloseChoice")
        remember.forceActiveFocus(Qt.TabFocusReason)
        const toggles = [ [Qt.Key_Space, true], [Qt.Key_Return, false], [Qt.Key_Enter, true] ]
        for (const toggle of toggles) {
            keyClick(toggle[0])
            compare(overlay.rememberChoice, toggle[1])
        }
        keyClick(Qt.Key_Tab)
        compare(testCase.Window.activeFocusItem, find(overlay.contentItem, "closeChoiceOkButton"))
        keyClick(Qt.Key_Return)
        compare(overlay.log, ["exit", "tray", "exit", "apply"])

        keyClick(Qt.Key_Escape)
        compare(overlay.log, ["exit", "tray", "exit", "apply", "dismiss"], "Escape dismisses as the close button does")
        tryCompare(overlay, "visible", false)
        compare(testCase.Window.activeFocusItem, opener)
    }

    // Escape closes only the topmost dialog: a notice over the about dialog goes first and
    // gives the focus back inside the about dialog, which the next Escape closes.
    function test_escapeClosesOnlyTheTopmostDialog() {
        const opener = createTemporaryObject(openerComponent, testCase)
        const about = createTemporaryObject(aboutComponent, testCase)
        const message = createTemporaryObject(messageComponent, testCase)
        opener.forceActiveFocus(Qt.TabFocusReason)
        about.open()
        tryCompare(about, "opened", true)
        const aboutClose = find(about.contentItem, "aboutCloseButton")
        tryCompare(testCase.Window, "activeFocusItem", aboutClose)
        message.open()
        tryCompare(message, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(message, "visible", false)
        verify(about.opened, "the about dialog under the notice stays open")
        compare(testCase.Window.activeFocusItem, aboutClose)
        keyClick(Qt.Key_Escape)
        tryCompare(about, "visible", false)
        compare(testCase.Window.activeFocusItem, opener)
    }

    Component {
        id: menuComponent
        MenuPage {
            width: 376
            height: 860
            property var log: []
            onLoginRequested: log.push("login")
            onCloseRequested: log.push("close")
        }
    }

    // The user row of the menu names what it shows: the invitation to sign in (a button that
    // Tab reaches and Space presses) or, signed in, the account.
    function test_menuUserRowNamesWhatItShows() {
        const menu = createTemporaryObject(menuComponent, testCase, { isLoggedIn: false })
        const row = find(menu, "profileLoginArea")
        find(menu, "closeButton").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        compare(testCase.Window.activeFocusItem, row, "Tab goes from the close button to the user row")
        compare(row.Accessible.role, Accessible.Button)
        compare(row.Accessible.name, Translations.t("please_login"))
        keyClick(Qt.Key_Space)
        compare(menu.log, ["login", "close"])
        menu.userEmail = "user@example.com"
        menu.isLoggedIn = true
        compare(row.Accessible.name, "user@example.com")
        compare(row.Accessible.role, Accessible.StaticText)
        find(menu, "closeButton").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        verify(testCase.Window.activeFocusItem !== row, "signed in, the row is no button to Tab to")
    }

    // Signed out, Return on the user row of the open menu leads to the login page, which
    // takes the focus into its first field.
    function test_menuSignInLeadsToTheFirstField() {
        auth.isLoggedIn = false
        const view = createView()
        find(view, "menuButton").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        tryCompare(find(view, "menuOverlay"), "openFraction", 1, 2000)
        find(view, "profileLoginArea").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        compare(view.authPage, "login")
        verify(!view.showingMenu)
        tryCompare(view.Window, "activeFocusItem", find(view.loginView, "emailField"))
    }

    Component {
        id: registerComponent
        RegisterView { width: 420; height: 860; active: true }
    }

    // The resend link looks disabled while the cooldown runs, and is: Tab passes it by and
    // it reports itself disabled. Once it can send again, Tab stops on it and Space sends.
    function test_resendLinkIsDisabledWhileItLooksIt() {
        auth.isLoggedIn = false
        auth.holdReplies = false
        auth.resetRegistrationState()
        auth.clearCalls()
        const view = createTemporaryObject(registerComponent, testCase)
        view.emailField.text = "user@example.com"
        view.sendRegistrationCode()
        const area = find(view, "resendArea")
        compare(area.enabled, false, "disabled during the cooldown")
        view.codeField.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        verify(testCase.Window.activeFocusItem !== area, "Tab passes the waiting link by")
        view.resendCooldown = 0
        compare(area.enabled, true)
        view.codeField.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        compare(testCase.Window.activeFocusItem, area, "Tab stops on the link once it can send")
        const before = auth.callCount("sendVerificationCode")
        keyClick(Qt.Key_Space)
        compare(auth.callCount("sendVerificationCode"), before + 1)
    }

    Component {
        id: loginComponent
        LoginView { width: 420; height: 860 }
    }
    Component {
        id: resetComponent
        ResetPasswordView { width: 420; height: 860; active: true }
    }

    // A sign-in typed and sent from the keyboard: the failure's banner is exposed as an
    // alert with its text, and the reset's success banner as an alert too.
    function test_bannersAreExposedAsAlerts() {
        auth.isLoggedIn = false
        auth.holdReplies = false
        auth.clearCalls()
        const view = createTemporaryObject(loginComponent, testCase)
        find(view, "emailField").text = "user@example.com"
        find(view, "emailField").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        compare(testCase.Window.activeFocusItem, find(view, "passwordField"))
        for (const c of "secret1")
            keyClick(c)
        auth.failNext("Invalid credentials")
        keyClick(Qt.Key_Return)
        const error = find(view, "errorText")
        verify(error.text !== "", "the failure is shown")
        compare(error.Accessible.role, Accessible.AlertMessage)
        compare(error.Accessible.name, error.text)

        const reset = createTemporaryObject(resetComponent, testCase)
        auth.passwordResetState = reset.stateCompleted
        const success = find(reset, "successText")
        verify(success.visible)
        compare(success.Accessible.role, Accessible.AlertMessage)
        compare(success.Accessible.name, Translations.t("password_reset_success"))
    }

    // A password field is on the accessibility bus what the screen shows: a password edit while
    // masked, plain text once the eye (pressed from the keyboard) shows it; the administrator
    // prompt is a password edit.
    function test_passwordFieldsAreOnTheBusWhatTheScreenShows() {
        auth.isLoggedIn = false
        const view = createTemporaryObject(loginComponent, testCase)
        const field = find(view, "passwordField")
        field.forceActiveFocus(Qt.TabFocusReason)
        for (const c of "secret1")
            keyClick(c)
        verify(field.Accessible.passwordEdit)
        keyClick(Qt.Key_Tab)
        compare(testCase.Window.activeFocusItem, find(field, "visibilityToggle"), "Tab reaches the eye")
        keyClick(Qt.Key_Space)
        verify(view.passwordVisible, "Space shows the password")
        compare(field.echoMode, TextInput.Normal)
        verify(!field.Accessible.passwordEdit, "shown on screen, plain text on the bus")
        keyClick(Qt.Key_Space)
        compare(field.echoMode, TextInput.Password)
        verify(field.Accessible.passwordEdit, "hidden again, a password edit again")

        auth.isLoggedIn = true
        const home = createView()
        const dialog = find(home.subscriptionsPage, "elevationDialog")
        dialog.open()
        tryCompare(dialog, "opened", true)
        const prompt = find(dialog.contentItem, "passwordField")
        tryCompare(prompt, "activeFocus", true)
        for (const c of "root")
            keyClick(c)
        compare(prompt.text, "root")
        verify(prompt.Accessible.passwordEdit)
        compare(prompt.Accessible.description, Translations.t("enter_password"))
    }

    Component {
        id: summaryComponent
        SubscriptionSummaryCard { width: 380; isLoggedIn: true; showResetActionWithoutTraffic: true }
    }

    // The summary card's traffic reset: Tab reaches it, it shows the ring, Space and Enter press it.
    function test_trafficResetTakesTheKeyboard() {
        const card = createTemporaryObject(summaryComponent, testCase, {
            subscriptionData: { tier: "vip", traffic: 10 * 1073741824, download: 2 * 1073741824, upload: 0,
                                reset_time: Date.now() + 4 * 86400000, can_reset_traffic: true } })
        const button = find(card, "resetTrafficButton")
        verify(button.visible)
        const resets = createTemporaryObject(spyComponent, testCase, { target: card, signalName: "resetTrafficRequested" })
        button.forceActiveFocus(Qt.TabFocusReason)
        verify(button.visualFocus)
        let ring = null
        for (let i = 0; i < button.background.children.length; ++i) {
            if (button.background.children[i].hasOwnProperty("ringColor"))
                ring = button.background.children[i]
        }
        verify(ring && ring.visible, "the focus ring shows")
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Enter)
        compare(resets.count, 3)
    }
}
