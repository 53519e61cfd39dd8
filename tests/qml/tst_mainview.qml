import QtQuick
import QtTest
import appclient

// The content shell: navigation between sections and sign-in pages, the sliding menu,
// the recovery button, and the upkeep of the session, subscriptions and connection.
TestCase {
    id: testCase
    name: "MainView"
    width: 400
    height: 800
    visible: true
    when: windowShown

    Component {
        id: viewComponent
        MainView { width: 400; height: 800 }
    }

    // A page as the shell sees it: the members it sets, calls and listens to. Installed
    // into a slot by the tests to follow the shell's wiring.
    Component {
        id: pageDouble
        Item {
            property bool active: false
            property bool menuOpen: false
            property bool paymentOverlayOpen: false
            property bool suppressNextFetchFailure: false
            property string resetMode: ""
            property int subscriptionLoads: 0
            property int storeLoads: 0
            property int announcementLoads: 0
            property int cancelSwitchCalls: 0
            property int clicks: 0
            signal showMessage(string title, string text)
            signal loginRequested()
            signal openStoreRequested()
            signal uploadLogsRequested()
            signal announcementSelected(var item)
            signal updateRequested()
            signal navigateToRegister()
            signal navigateToResetPassword(string mode)
            signal navigateToLogin()
            signal resetModeChangeRequested(string mode)
            function ensureSubscriptionsLoaded() { subscriptionLoads++ }
            function ensureStoreDataLoaded() { storeLoads++ }
            function ensureAnnouncementsLoaded() { announcementLoads++ }
            function cancelPendingSubscriptionSwitch() { cancelSwitchCalls++ }
            MouseArea { anchors.fill: parent; onClicked: parent.clicks++ }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    readonly property var slotNames: ["subscriptionsPageSlot", "storePageSlot", "ticketPageSlot", "rewardPageSlot",
        "settingsPageSlot", "announcementPageSlot", "websitePageSlot", "loginViewSlot", "registerViewSlot",
        "resetPasswordViewSlot"]

    function init() {
        auth.isLoggedIn = false
        auth.isInitializing = false
        auth.userEmail = ""
        service.disconnectCompletesInCall = false
        service.isConnecting = false
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionCleanupRequired = false
        service.isConnected = false
        service.connectedSubscription = ""
        service.connectedSubscriptionIdString = ""
        subscribeHandler.usabilityIssue = ""
        subscribeHandler.isLoading = false
        subscribeHandler.hasFetchedNodes = false
        subscribeHandler.subscriptions = []
    }

    function createView(signedIn, withPages) {
        auth.isLoggedIn = signedIn === true
        const view = createTemporaryObject(viewComponent, testCase)
        verify(view !== null, "MainView loads")
        if (withPages !== false) {
            // Same turn as the creation, so the start-up load already finds the pages.
            for (const name of slotNames)
                slot(view, name).sourceComponent = pageDouble
        }
        tryCompare(find(view, "menuOverlay"), "initialized", true)
        return view
    }

    function find(view, name) {
        const item = findChild(view, name)
        verify(item !== null, name + " exists")
        return item
    }

    function slot(view, name) {
        return find(view, name)
    }

    function messages(view) {
        return createTemporaryObject(spyComponent, testCase, { target: view, signalName: "showMessage" })
    }

    function sectionPages(view) {
        return [view.subscriptionsPage, view.storePage, view.ticketPage, view.rewardPage, view.settingsPage,
                view.announcementPage, view.websitePage]
    }

    function activeFlags(view) {
        return sectionPages(view).map(page => page.active)
    }

    function connect(url, id) {
        service.connectedSubscription = url || ""
        service.connectedSubscriptionIdString = id || ""
        service.isConnected = true
    }

    // Navigation

    function test_startsOnTheHomeSectionWithTheMenuOffScreen() {
        auth.isLoggedIn = true
        const view = createTemporaryObject(viewComponent, testCase)
        for (const name of slotNames)
            slot(view, name).sourceComponent = pageDouble
        const overlay = find(view, "menuOverlay")
        compare(overlay.initialized, false)
        compare(overlay.x, -overlay.width)
        compare(view.currentSection, 0)
        compare(view.authPage, "")
        compare(view.showingMenu, false)
        compare(find(view, "pageStack").currentIndex, 0)
        compare(activeFlags(view), [true, false, false, false, false, false, false])
        wait(0)
        compare(overlay.initialized, true)
        compare(overlay.x, -overlay.width, "nothing slides at start-up")
        compare(view.subscriptionsPage.subscriptionLoads, 1, "the home page loads one turn after creation")
        verify(find(view, "headerTitle_connect").visible)
        verify(find(view, "headerDivider").visible)
    }

    function test_headerControlsAreAccessible() {
        const view = createView(false)
        const menuButton = find(view, "menuButton")
        compare(menuButton.Accessible.role, Accessible.Button)
        verify(menuButton.Accessible.name !== "")
        const recovery = find(view, "loggedOutDisconnectButton")
        compare(recovery.Accessible.role, Accessible.Button)
        compare(recovery.Accessible.name, Translations.t("disconnect"))
    }

    function test_selectMenuSectionClosesTheMenuAndSwitchesOneTurnLater() {
        const view = createView(false)
        view.showLoginPage()
        view.showMenuPage()
        verify(view.showingMenu)
        view.selectMenuSection(2)
        compare(view.showingMenu, false, "the menu starts to close at once")
        compare(view.currentSection, 0)
        compare(view.authPage, "login")
        wait(0)
        compare(view.currentSection, 2)
        compare(view.authPage, "")
        compare(find(view, "pageStack").currentIndex, 2)
        verify(view.ticketPage.active)
        verify(find(view, "headerTitle_tickets").visible)
        verify(!find(view, "headerTitle_login").visible)

        view.selectMenuSection(3)
        view.selectMenuSection(4)
        wait(0)
        compare(view.currentSection, 4, "the last selection of a turn wins")
    }

    function test_lockedSectionsNeedASignedInUser_data() {
        return [
            { tag: "store signed out", section: 1, signedIn: false, expected: 0 },
            { tag: "announcements signed out", section: 5, signedIn: false, expected: 0 },
            { tag: "store signed in", section: 1, signedIn: true, expected: 1 },
            { tag: "announcements signed in", section: 5, signedIn: true, expected: 5 },
            { tag: "support signed out", section: 2, signedIn: false, expected: 2 }
        ]
    }

    function test_lockedSectionsNeedASignedInUser(data) {
        const view = createView(data.signedIn)
        view.showMenuPage()
        view.selectMenuSection(data.section)
        wait(0)
        compare(view.currentSection, data.expected)
        compare(view.showingMenu, data.expected === 0, "a refused selection changes nothing")
        compare(view.requiresLogin(data.section), data.section === 1 || data.section === 5)
    }

    function test_authPages_data() {
        return [
            { tag: "login", open: v => v.showLoginPage(), page: "login", index: 7, title: "login", mode: "email" },
            { tag: "register", open: v => v.showRegisterPage(), page: "register", index: 8, title: "create_account", mode: "email" },
            { tag: "reset phone", open: v => v.showResetPasswordPage("phone"), page: "reset", index: 9, title: "reset_password", mode: "phone" },
            { tag: "reset email", open: v => v.showResetPasswordPage("email"), page: "reset", index: 9, title: "reset_password", mode: "email" },
            { tag: "reset other", open: v => v.showResetPasswordPage("sms"), page: "reset", index: 9, title: "reset_password", mode: "email" },
            { tag: "reset none", open: v => v.showResetPasswordPage(), page: "reset", index: 9, title: "reset_password", mode: "email" }
        ]
    }

    function test_authPages(data) {
        const view = createView(false)
        view.resetPasswordMode = "phone"
        view.showResetPasswordPage("email")
        view.showMenuPage()
        data.open(view)
        compare(view.authPage, data.page)
        compare(view.showingMenu, false)
        compare(find(view, "pageStack").currentIndex, data.index)
        compare(view.resetPasswordMode, data.mode)
        compare(view.resetPasswordView.resetMode, data.mode)
        compare(view.registerView.active, data.page === "register")
        compare(view.resetPasswordView.active, data.page === "reset")
        compare(activeFlags(view), [false, false, false, false, false, false, false])
        const titles = ["connect", "store", "tickets", "login", "create_account", "reset_password", "rewards",
                        "settings", "announcement", "official_site_nav"]
        compare(titles.filter(key => find(view, "headerTitle_" + key).visible), [data.title])
    }

    function test_clearAuthPageReturnsToTheSameSection() {
        const view = createView(true)
        view.currentSection = 4
        verify(view.settingsPage.active)
        view.showLoginPage()
        compare(view.settingsPage.active, false)
        compare(view.currentSection, 4)
        view.clearAuthPage()
        compare(find(view, "pageStack").currentIndex, 4)
        verify(view.settingsPage.active)
        verify(find(view, "headerTitle_settings").visible)
    }

    function test_menuOpenDeactivatesEveryPage() {
        const view = createView(true)
        view.showRegisterPage()
        view.showMenuPage()
        compare(view.registerView.active, true, "the sign-in pages stay active under the menu")
        view.clearAuthPage()
        view.currentSection = 1
        compare(view.storePage.active, false)
        compare(view.storePage.menuOpen, true)
        view.hideMenuPage()
        compare(view.storePage.active, true)
        compare(view.storePage.menuOpen, false)
        view.showMenuPage()
        compare(activeFlags(view), [false, false, false, false, false, false, false])
    }

    function test_ensureCurrentSectionLoaded_data() {
        return [
            { tag: "home", section: 0, signedIn: true, auth: false, loads: [1, 0, 0] },
            { tag: "store", section: 1, signedIn: true, auth: false, loads: [0, 1, 0] },
            { tag: "announcements", section: 5, signedIn: true, auth: false, loads: [0, 0, 1] },
            { tag: "settings", section: 4, signedIn: true, auth: false, loads: [0, 0, 0] },
            { tag: "website", section: 6, signedIn: true, auth: false, loads: [0, 0, 0] },
            { tag: "signed out", section: 0, signedIn: false, auth: false, loads: [0, 0, 0] },
            { tag: "sign-in page shown", section: 0, signedIn: true, auth: true, loads: [0, 0, 0] }
        ]
    }

    function test_ensureCurrentSectionLoaded(data) {
        const view = createView(data.signedIn)
        wait(0)
        const before = [view.subscriptionsPage.subscriptionLoads, view.storePage.storeLoads,
                        view.announcementPage.announcementLoads]
        view.currentSection = data.section
        if (data.auth)
            view.showLoginPage()
        view.ensureCurrentSectionLoaded()
        compare([view.subscriptionsPage.subscriptionLoads - before[0], view.storePage.storeLoads - before[1],
                 view.announcementPage.announcementLoads - before[2]], data.loads)
    }

    function test_pageRequests() {
        const view = createView(true)
        const shown = messages(view)
        view.subscriptionsPage.showMessage("Title", "Text")
        compare(shown.count, 1)
        compare(shown.signalArguments[0][0], "Title")
        compare(shown.signalArguments[0][1], "Text")

        view.subscriptionsPage.loginRequested()
        compare(view.authPage, "login")
        view.subscriptionsPage.openStoreRequested()
        compare(view.currentSection, 1, "the store request switches at once")
        compare(view.authPage, "")

        view.rewardPage.loginRequested()
        compare(view.authPage, "login")
        view.loginView.navigateToRegister()
        compare(view.authPage, "register")
        view.registerView.navigateToLogin()
        compare(view.authPage, "login")
        view.loginView.navigateToResetPassword("phone")
        compare(view.authPage, "reset")
        compare(view.resetPasswordView.resetMode, "phone")
        view.resetPasswordView.resetModeChangeRequested("email")
        compare(view.resetPasswordView.resetMode, "email")
        view.resetPasswordView.resetModeChangeRequested("phone")
        compare(view.resetPasswordMode, "phone")
        view.resetPasswordView.resetModeChangeRequested("fax")
        compare(view.resetPasswordMode, "email")
        view.resetPasswordView.navigateToLogin()
        compare(view.authPage, "login")

        const uploads = service.uploadCalls
        view.settingsPage.uploadLogsRequested()
        compare(service.uploadCalls, uploads + 1)

        const selected = createTemporaryObject(spyComponent, testCase, { target: view, signalName: "announcementSelected" })
        const item = { id: 7, title: "Hello" }
        view.announcementPage.announcementSelected(item)
        compare(selected.count, 1)
        compare(selected.signalArguments[0][0].id, 7)

        const updates = createTemporaryObject(spyComponent, testCase, { target: view, signalName: "updateRequested" })
        view.websitePage.updateRequested()
        compare(updates.count, 1)
    }

    function test_paymentOverlayBlocksTheMenu() {
        const view = createView(true)
        const button = find(view, "menuButton")
        view.currentSection = 1
        view.storePage.paymentOverlayOpen = true
        compare(view.menuBlockedByPayment, true)
        compare(view.canShowStartupAnnouncement, false)
        compare(button.enabled, false)
        compare(button.opacity, 0.38)
        mouseClick(button)
        compare(view.showingMenu, false)
        view.currentSection = 2
        compare(view.menuBlockedByPayment, false, "only on the store section")
        view.currentSection = 1
        view.storePage.paymentOverlayOpen = false
        compare(button.enabled, true)
        compare(button.opacity, 1.0)
        compare(view.canShowStartupAnnouncement, true)
    }

    function test_menuButtonOpensTheMenuAndRefreshes_data() {
        return [
            { tag: "signed in, not connected", signedIn: true, connected: false, fetches: 1, background: 0, restarted: true },
            { tag: "signed in, connected", signedIn: true, connected: true, fetches: 0, background: 1, restarted: true },
            { tag: "signed out", signedIn: false, connected: false, fetches: 0, background: 0, restarted: false }
        ]
    }

    function test_menuButtonOpensTheMenuAndRefreshes(data) {
        const view = createView(data.signedIn)
        if (data.connected)
            connect("https://sub.example/a", "")
        const timer = find(view, "automaticSubscriptionRefreshTimer")
        timer.stop()
        const fetches = subscribeHandler.fetchCalls
        const background = subscribeHandler.backgroundRefreshCalls
        mouseClick(find(view, "menuButton"))
        compare(view.showingMenu, true)
        compare(subscribeHandler.fetchCalls - fetches, data.fetches)
        compare(subscribeHandler.backgroundRefreshCalls - background, data.background)
        compare(view.subscriptionsPage.suppressNextFetchFailure, data.fetches === 1)
        compare(timer.running, data.restarted)
    }

    function test_menuSlidesInAndOut() {
        const view = createView(true)
        const overlay = find(view, "menuOverlay")
        const seen = []
        const record = () => seen.push(overlay.x)
        overlay.xChanged.connect(record)
        view.showMenuPage()
        tryCompare(overlay, "x", 0, 1000)
        overlay.xChanged.disconnect(record)
        verify(seen.some(x => x < 0 && x > -overlay.width), "the menu slides rather than jumps")
        view.hideMenuPage()
        tryCompare(overlay, "x", -overlay.width, 1000)
        compare(find(view, "menuPage").visible, true, "a closed menu is moved away, not hidden")
    }

    function test_openMenuShieldsTheContent() {
        const view = createView(true)
        const home = view.subscriptionsPage
        mouseClick(home)
        compare(home.clicks, 1)
        view.showMenuPage()
        tryCompare(find(view, "menuOverlay"), "x", 0, 1000)
        // Inside the overlay's margin, beside the menu itself.
        mouseClick(view, 5, view.height - 5)
        compare(home.clicks, 1, "nothing behind the open menu gets the click")
        compare(find(view, "menuInputShield").enabled, true)
        view.hideMenuPage()
        compare(find(view, "menuInputShield").enabled, false)
    }

    function test_menuSignals() {
        const view = createView(true)
        const menu = find(view, "menuPage")
        compare(menu.isLoggedIn, true)
        auth.userEmail = "user@example.com"
        compare(menu.userEmail, "user@example.com")
        view.currentSection = 3
        compare(menu.currentSection, 3)

        view.showMenuPage()
        menu.closeRequested()
        compare(view.showingMenu, false)
        menu.sectionSelected(6)
        wait(0)
        compare(view.currentSection, 6)
        menu.loginRequested()
        compare(view.authPage, "login")

        const about = find(view, "aboutDialog")
        view.showMenuPage()
        menu.aboutRequested()
        tryCompare(about, "opened", true)
        compare(view.showingMenu, true, "the menu stays open behind the about dialog")
        about.close()

        const logouts = auth.logoutCalls
        menu.logoutRequested()
        compare(auth.logoutCalls, logouts + 1)
    }

    function test_recoveryButton_data() {
        return [
            { tag: "connected behind the login page", signedIn: false, authPage: true, connected: true, connecting: false,
              cleanup: false, visible: true, reason: "user_disconnect" },
            { tag: "still connecting behind the login page", signedIn: false, authPage: true, connected: false, connecting: true,
              cleanup: false, visible: true, reason: "user_cancel_start" },
            { tag: "cleanup required on a section", signedIn: true, authPage: false, connected: false, connecting: false,
              cleanup: true, visible: true, reason: "cleanup_retry" },
            { tag: "cleanup required while connecting", signedIn: false, authPage: true, connected: false, connecting: true,
              cleanup: true, visible: true, reason: "cleanup_retry" },
            { tag: "connected on a section", signedIn: true, authPage: false, connected: true, connecting: false,
              cleanup: false, visible: false },
            { tag: "connected behind the login page, signed out section", signedIn: false, authPage: false, connected: true,
              connecting: false, cleanup: false, visible: false },
            { tag: "login page, nothing up", signedIn: false, authPage: true, connected: false, connecting: false,
              cleanup: false, visible: false }
        ]
    }

    function test_recoveryButton(data) {
        const view = createView(data.signedIn)
        if (!data.authPage)
            view.clearAuthPage()
        else
            view.showLoginPage()
        service.isConnecting = data.connecting
        service.connectionTransitionActive = data.connecting
        service.connectionCleanupRequired = data.cleanup
        service.isConnected = data.connected
        const button = find(view, "loggedOutDisconnectButton")
        compare(view.vpnRecoveryVisible, data.visible)
        compare(button.visible, data.visible)
        if (!data.visible)
            return
        verify(button.enabled)
        const sources = service.disconnectSources.length
        mouseClick(button)
        compare(service.disconnectSources.length, sources + 1)
        compare(service.disconnectSources[sources], data.reason)
        compare(service.isDisconnecting, true)
        compare(button.enabled, false, "disabled while the disconnect runs")
        compare(button.contentItem.color, Theme.subtleTextColor)

        service.connectionCleanupRequired = false
        service.isDisconnecting = false
        service.isConnecting = false
        service.connectionTransitionActive = false
        service.isConnected = false
        compare(button.visible, false, "hidden once the connection is down")
    }

    // As the root window hosts it: a page is made when its section first shows, is handed
    // its properties and the section's load, and stays once its section is left.
    function test_pagesMadeWhenFirstShown() {
        auth.isLoggedIn = true
        const view = createTemporaryObject(viewComponent, testCase, { createPagesWhenShown: true })
        verify(view !== null)
        for (const name of slotNames)
            slot(view, name).sourceComponent = pageDouble
        tryCompare(find(view, "menuOverlay"), "initialized", true)
        const made = () => slotNames.filter(name => slot(view, name).item !== null)
        const signIn = ["loginViewSlot", "registerViewSlot", "resetPasswordViewSlot"]
        compare(made(), ["subscriptionsPageSlot"].concat(signIn), "the section on screen and the sign-in views")
        compare(view.subscriptionsPage.active, true)
        tryCompare(view.subscriptionsPage, "subscriptionLoads", 1)

        view.currentSection = Sections.announcements
        const announcements = view.announcementPage
        verify(announcements !== null, "made as its section shows")
        compare(announcements.active, true)
        view.ensureCurrentSectionLoaded()
        compare(announcements.announcementLoads, 1)

        view.currentSection = Sections.home
        compare(view.announcementPage, announcements, "kept once made")
        compare(announcements.active, false)
        compare(made(), ["subscriptionsPageSlot", "announcementPageSlot"].concat(signIn))
    }

    function test_missingPagesLeaveEmptySections() {
        const view = createView(true, false)
        const built = { subscriptionsPageSlot: "subscriptionsPage", loginViewSlot: "loginView",
                        registerViewSlot: "registerView", resetPasswordViewSlot: "resetView",
                        ticketPageSlot: "ticketPage", settingsPageSlot: "settingsPage",
                        announcementPageSlot: "announcementPage", websitePageSlot: "websitePage" }
        built.rewardPageSlot = "rewardPage"
        built.storePageSlot = "storePage"
        for (const name in built)
            compare(slot(view, name).item.objectName, built[name], name + " holds its page")
        for (const name of slotNames.filter(name => !(name in built))) {
            const page = slot(view, name).item
            verify(page !== null)
            verify(!("active" in page), name + " holds an empty page")
        }
        // Every call into a page is guarded.
        view.ensureCurrentSectionLoaded()
        view.showMenuPage()
        view.currentSection = 1
        compare(view.menuBlockedByPayment, false)
        connect("https://sub.example/a", "")
        view.requestLogout()
        compare(service.disconnectSources[service.disconnectSources.length - 1], "logout")
        auth.isLoggedIn = false
        compare(view.authPage, "login")
    }

    // Sign-in and sign-out

    function test_signInClearsTheSignInPageAndLoadsOnce() {
        const view = createView(false)
        wait(0)
        view.currentSection = 4
        view.showLoginPage()
        view.showMenuPage()
        const timer = find(view, "automaticSubscriptionRefreshTimer")
        auth.isLoggedIn = true
        compare(view.authPage, "")
        compare(view.showingMenu, false)
        verify(timer.running)
        auth.loginSucceeded()
        compare(view.currentSection, 0, "an interactive sign-in returns home")
        const loads = view.subscriptionsPage.subscriptionLoads
        wait(0)
        compare(view.subscriptionsPage.subscriptionLoads, loads + 1, "the two deferrals load once")
    }

    function test_restoredSessionKeepsTheSection() {
        const view = createView(false)
        view.currentSection = 5
        view.showLoginPage()
        auth.isLoggedIn = true
        wait(0)
        compare(view.currentSection, 5)
        compare(view.announcementPage.announcementLoads, 1)
    }

    function test_sessionEnds_data() {
        return [
            { tag: "connected", connected: true, transition: false, cleanup: false, disconnect: true },
            { tag: "connecting", connected: false, transition: true, cleanup: false, disconnect: true },
            { tag: "cleanup required", connected: false, transition: false, cleanup: true, disconnect: true },
            { tag: "idle", connected: false, transition: false, cleanup: false, disconnect: false }
        ]
    }

    function test_sessionEnds(data) {
        const view = createView(true)
        subscribeHandler.subscriptions = [{ id_string: "9", url: "u", expire_time: Date.now() + 60000 }]
        subscribeHandler.hasFetchedNodes = true
        service.isConnecting = data.transition
        service.connectionTransitionActive = data.transition
        service.connectionCleanupRequired = data.cleanup
        if (data.connected)
            connect("u", "9")
        view.currentSection = 3
        view.showMenuPage()
        const refresh = find(view, "automaticSubscriptionRefreshTimer")
        const expiry = find(view, "connectedSubscriptionExpiryTimer")
        compare(expiry.running, data.connected)
        const sources = service.disconnectSources.length
        const cancels = view.subscriptionsPage.cancelSwitchCalls
        auth.isLoggedIn = false
        compare(view.currentSection, 0)
        compare(view.authPage, "login")
        compare(view.showingMenu, false)
        compare(refresh.running, false)
        compare(expiry.running, false)
        compare(view.subscriptionsPage.cancelSwitchCalls, cancels + 1)
        compare(service.disconnectSources.length, sources + (data.disconnect ? 1 : 0))
        if (data.disconnect) {
            compare(service.disconnectSources[sources], "auth_lost")
            verify(find(view, "loggedOutDisconnectButton").visible)
        }
    }

    function test_logoutWhileIdleSignsOutAtOnce() {
        const view = createView(true)
        view.currentSection = 4
        view.showMenuPage()
        const logouts = auth.logoutCalls
        const sources = service.disconnectSources.length
        view.requestLogout()
        compare(auth.logoutCalls, logouts + 1)
        compare(service.disconnectSources.length, sources, "no disconnect is requested")
        compare(view.currentSection, 0)
        compare(view.authPage, "login")
        compare(view.showingMenu, false)
        compare(view.logoutPending, false)
        compare(view.subscriptionsPage.cancelSwitchCalls, 2, "the logout and the sign-out both drop a held switch")
    }

    function test_logoutWaitsForTheDisconnect() {
        const view = createView(true)
        connect("https://sub.example/a", "")
        const logouts = auth.logoutCalls
        const fetches = subscribeHandler.fetchCalls
        view.requestLogout()
        compare(service.disconnectSources[service.disconnectSources.length - 1], "logout")
        compare(view.logoutPending, true)
        view.requestLogout()
        compare(service.disconnectSources.filter(s => s === "logout").length, 1, "a second request is ignored")
        wait(0)
        compare(auth.logoutCalls, logouts, "signed in while the disconnect runs")
        compare(auth.isLoggedIn, true)

        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.isConnected = false
        compare(auth.logoutCalls, logouts, "never inside the controller's signal")
        wait(0)
        compare(auth.logoutCalls, logouts + 1)
        compare(auth.isLoggedIn, false)
        compare(view.logoutPending, false)
        compare(view.authPage, "login")
        compare(subscribeHandler.fetchCalls, fetches, "the disconnect starts no foreground refresh")
    }

    function test_logoutWhenTheDisconnectEndsInsideTheCall() {
        const view = createView(true)
        connect("https://sub.example/a", "")
        service.disconnectCompletesInCall = true
        const logouts = auth.logoutCalls
        view.requestLogout()
        compare(service.isConnected, false)
        compare(auth.logoutCalls, logouts, "not inside the call")
        compare(auth.isLoggedIn, true)
        wait(0)
        compare(auth.logoutCalls, logouts + 1)
        compare(auth.isLoggedIn, false)
    }

    function test_logoutWhoseDisconnectFailsKeepsTheSession() {
        const view = createView(true)
        const shown = messages(view)
        connect("https://sub.example/a", "")
        const logouts = auth.logoutCalls
        view.requestLogout()
        wait(0)
        service.connectionCleanupRequired = true
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionFailed("Failed to stop VPN")
        wait(0)
        compare(view.logoutPending, false)
        compare(auth.logoutCalls, logouts)
        compare(auth.isLoggedIn, true)
        compare(shown.count, 1)
        compare(shown.signalArguments[0][0], Translations.t("vpn_disconnect_failed_title"))
        compare(service.failurePopups[service.failurePopups.length - 1], "main_view:service_disconnect_failed")
        verify(find(view, "loggedOutDisconnectButton").visible)

        const sources = service.disconnectSources.length
        view.requestLogout()
        compare(service.disconnectSources.length, sources + 1, "a new logout is accepted")
        compare(view.logoutPending, true)
    }

    // Periodic refresh and the expiry re-check

    function test_periodicRefresh() {
        auth.isInitializing = true
        const view = createView(true)
        const timer = find(view, "automaticSubscriptionRefreshTimer")
        compare(timer.running, false, "not while the session is being restored")
        auth.isInitializing = false
        compare(timer.running, true)
        compare(timer.interval, 300000)
        compare(timer.repeat, true)
        connect("https://sub.example/a", "")
        compare(timer.interval, 60000)
        timer.stop()
        service.isConnected = false
        compare(timer.running, true, "a connection change restarts the countdown")
        compare(timer.interval, 300000)

        const background = subscribeHandler.backgroundRefreshCalls
        timer.triggered()
        compare(subscribeHandler.backgroundRefreshCalls, background + 1)

        auth.isInitializing = true
        service.isConnected = true
        compare(timer.running, false, "stopped by a connection change during the restore")
        auth.isInitializing = false
        auth.isLoggedIn = false
        compare(timer.running, false)
        timer.triggered()
        compare(subscribeHandler.backgroundRefreshCalls, background + 1, "nothing while signed out")
    }

    function test_expiryCheck_data() {
        const day = 24 * 3600 * 1000
        return [
            { tag: "five seconds away", expire: 5000, connectedId: "7", interval: 6000 },
            { tag: "already past", expire: -10000, connectedId: "7", interval: 1000 },
            { tag: "thirty days away", expire: 30 * day, connectedId: "7", interval: 2147483647 },
            { tag: "no expiry", expire: null, connectedId: "7", interval: 0 },
            { tag: "matched by url", expire: 5000, connectedId: "", interval: 6000 },
            { tag: "not in the list", expire: 5000, connectedId: "8", interval: 0 },
            { tag: "id wins over the url", expire: 5000, connectedId: "7", url: "https://other.example", interval: 6000 }
        ]
    }

    function test_expiryCheck(data) {
        const view = createView(true)
        const now = Date.now()
        subscribeHandler.subscriptions = [
            { id_string: "3", url: "https://sub.example/other", expire_time: now + 1000 },
            { id_string: "7", url: "https://sub.example/a", expire_time: data.expire === null ? 0 : now + data.expire }
        ]
        subscribeHandler.hasFetchedNodes = true
        connect(data.url || "https://sub.example/a", data.connectedId)
        subscribeHandler.nodesFetched()
        const timer = find(view, "connectedSubscriptionExpiryTimer")
        compare(timer.running, data.interval > 0)
        compare(timer.repeat, false)
        if (data.interval === 0)
            return
        if (data.interval === 6000)
            verify(Math.abs(timer.interval - data.interval) < 500, "interval " + timer.interval)
        else
            compare(timer.interval, data.interval)
        const background = subscribeHandler.backgroundRefreshCalls
        timer.triggered()
        compare(subscribeHandler.backgroundRefreshCalls, background + 1, "it only asks for a fresh list")
        compare(service.disconnectSources.length, 0, "the shell never disconnects on the stored expiry")

        service.isConnected = false
        compare(timer.running, false)
    }

    function test_expiryNeedsAFetchedList() {
        const view = createView(true)
        subscribeHandler.subscriptions = [{ id_string: "7", url: "u", expire_time: Date.now() + 5000 }]
        connect("u", "7")
        const timer = find(view, "connectedSubscriptionExpiryTimer")
        compare(timer.running, false)
        subscribeHandler.hasFetchedNodes = true
        view.handleApplicationActivated()
        compare(timer.running, true)
    }

    function test_applicationActivation_data() {
        return [
            { tag: "signed out", signedIn: false, initializing: false, connected: false, background: 0, armed: false },
            { tag: "restoring", signedIn: true, initializing: true, connected: false, background: 0, armed: false },
            { tag: "signed in", signedIn: true, initializing: false, connected: false, background: 1, armed: false },
            { tag: "connected", signedIn: true, initializing: false, connected: true, background: 1, armed: true }
        ]
    }

    function test_applicationActivation(data) {
        const view = createView(data.signedIn)
        auth.isInitializing = data.initializing
        subscribeHandler.subscriptions = [{ id_string: "7", url: "u", expire_time: Date.now() + 5000 }]
        subscribeHandler.hasFetchedNodes = true
        if (data.connected)
            connect("u", "7")
        const timer = find(view, "connectedSubscriptionExpiryTimer")
        timer.stop()
        const background = subscribeHandler.backgroundRefreshCalls
        view.handleApplicationActivated()
        compare(subscribeHandler.backgroundRefreshCalls - background, data.background)
        compare(timer.running, data.armed)
    }

    function test_activationSignalRefreshes() {
        const view = createView(true)
        tryCompare(Qt.application, "state", Qt.ApplicationActive)
        const background = subscribeHandler.backgroundRefreshCalls
        Qt.application.stateChanged(Qt.application.state)
        compare(subscribeHandler.backgroundRefreshCalls, background + 1)
    }

    function test_connectionChangesRefreshTheList() {
        const view = createView(true)
        const fetches = subscribeHandler.fetchCalls
        const background = subscribeHandler.backgroundRefreshCalls
        connect("u", "")
        compare(subscribeHandler.backgroundRefreshCalls, background + 1)
        view.lastConnectionHealthIssue = "no_remaining_traffic"
        service.isConnected = false
        compare(subscribeHandler.fetchCalls, fetches + 1, "a dropped connection refreshes in the foreground")
        compare(view.subscriptionsPage.suppressNextFetchFailure, true)
        compare(view.lastConnectionHealthIssue, "")

        subscribeHandler.isLoading = true
        view.refreshSubscriptionSnapshot()
        compare(subscribeHandler.fetchCalls, fetches + 1, "not while a foreground fetch loads")
    }

    // Messages

    function test_healthIssueShowsOncePerConnection() {
        const view = createView(true)
        const shown = messages(view)
        connect("https://sub.example/a", "7")
        subscribeHandler.usabilityIssue = "subscription_verify_failed"
        subscribeHandler.connectionValidationSnapshotUpdated()
        subscribeHandler.connectionValidationSnapshotUpdated()
        compare(shown.count, 1)
        compare(shown.signalArguments[0][0], Translations.t("subscription_verify_failed_title"))
        compare(shown.signalArguments[0][1], Translations.t("subscription_verify_failed_message"))
        compare(subscribeHandler.lastUsabilityQuery, "https://sub.example/a|7")

        service.connectionFailed("subscription_verify_failed")
        service.connectionFailed("subscription_verify_failed")
        compare(shown.count, 3, "the controller's reports of other codes show every time")

        subscribeHandler.usabilityIssue = ""
        subscribeHandler.nodesFetched()
        compare(view.lastConnectionHealthIssue, "")
        subscribeHandler.usabilityIssue = "subscription_verify_failed"
        subscribeHandler.subscriptionsChanged()
        compare(shown.count, 4, "shows again after it cleared")
    }

    function test_terminalIssueShowsOnceInEitherOrder_data() {
        return [
            { tag: "health check first, expired", code: "subscription_expired", healthFirst: true },
            { tag: "controller first, expired", code: "subscription_expired", healthFirst: false },
            { tag: "health check first, no traffic", code: "no_remaining_traffic", healthFirst: true },
            { tag: "controller first, no traffic", code: "no_remaining_traffic", healthFirst: false }
        ]
    }

    function test_terminalIssueShowsOnceInEitherOrder(data) {
        const view = createView(true)
        const shown = messages(view)
        connect("u", "7")
        const records = service.failurePopups.length
        subscribeHandler.usabilityIssue = data.code
        if (data.healthFirst) {
            subscribeHandler.connectionValidationSnapshotUpdated()
            service.connectionFailed(data.code)
        } else {
            service.connectionFailed(data.code)
            subscribeHandler.connectionValidationSnapshotUpdated()
        }
        compare(shown.count, 1)
        compare(shown.signalArguments[0][0], Translations.t(data.code + "_title"))
        compare(service.failurePopups.length, records, "no failure record for plan issues")

        service.isConnected = false
        connect("u", "7")
        service.connectionFailed(data.code)
        compare(shown.count, 2, "after a reconnect the same issue shows again")
    }

    function test_connectionFailureMessages_data() {
        return [
            { tag: "stop failed", error: "Failed to stop VPN", title: "vpn_disconnect_failed_title",
              text: "vpn_disconnect_failed_message", record: "service_disconnect_failed" },
            { tag: "unavailable", error: "subscription_unavailable", title: "subscription_unavailable_title",
              text: "subscription_unavailable_message", record: "" },
            { tag: "verify failed", error: "subscription_verify_failed", title: "subscription_verify_failed_title",
              text: "subscription_verify_failed_message", record: "" },
            { tag: "engine start", error: "Failed to start VPN", title: "vpn_connection_failed_title",
              text: "vpn_connection_failed_message", record: "service_connection_failed" },
            { tag: "engine failure", error: "VPN service failed", title: "vpn_connection_failed_title",
              text: "vpn_connection_failed_message", record: "service_connection_failed" },
            { tag: "exiting", error: "application_exiting", title: "vpn_connection_failed_title",
              text: "vpn_connection_failed_message", record: "service_connection_failed" },
            { tag: "case differs", error: "failed to stop vpn", title: "vpn_connection_failed_title",
              text: "vpn_connection_failed_message", record: "service_connection_failed" },
            { tag: "inherited name", error: "constructor", title: "vpn_connection_failed_title",
              text: "vpn_connection_failed_message", record: "service_connection_failed" }
        ]
    }

    function test_connectionFailureMessages(data) {
        const view = createView(true)
        const shown = messages(view)
        const records = service.failurePopups.length
        service.connectionFailed(data.error)
        compare(shown.count, 1)
        compare(shown.signalArguments[0][0], Translations.t(data.title))
        compare(shown.signalArguments[0][1], Translations.t(data.text))
        verify(shown.signalArguments[0][1].indexOf(data.error) === -1, "the raw text is never shown")
        compare(service.failurePopups.length, records + (data.record !== "" ? 1 : 0))
        if (data.record !== "")
            compare(service.failurePopups[records], "main_view:" + data.record)
    }

    function test_fetchFailures_data() {
        return [
            { tag: "not logged in, connected", error: "Not logged in", connected: true, background: false, shown: 1 },
            { tag: "expired, connected, background", error: "Invalid access", connected: true, background: true, shown: 1 },
            { tag: "auth required, connected", error: "authentication required.", connected: true, background: true, shown: 1 },
            { tag: "not logged in, not connected", error: "Not logged in", connected: false, background: false, shown: 0 },
            { tag: "network error, connected", error: "Network unreachable", connected: true, background: true, shown: 0 }
        ]
    }

    function test_fetchFailures(data) {
        const view = createView(true)
        const shown = messages(view)
        if (data.connected)
            connect("u", "")
        for (let i = 0; i < 2; ++i) {
            if (data.background)
                subscribeHandler.connectionValidationRefreshFailed(data.error)
            else
                subscribeHandler.fetchFailed(data.error)
        }
        compare(shown.count, data.shown * 2, "each failure shows again")
        if (data.shown > 0) {
            compare(shown.signalArguments[0][0], Translations.t("subscription_check_failed_title"))
            compare(shown.signalArguments[0][1], Translations.t("subscription_check_failed_message"))
        }
    }

    function test_logUploadMessages_data() {
        const cooldown = minutes => Translations.t("upload_logs_cooldown").replace("%1", minutes)
        return [
            { tag: "success", ok: true, text: Translations.t("upload_logs_success") },
            { tag: "rate limited 0 s", reason: "rate_limited", wait: 0, text: cooldown("1") },
            { tag: "rate limited 60 s", reason: "rate_limited", wait: 60, text: cooldown("1") },
            { tag: "rate limited 61 s", reason: "rate_limited", wait: 61, text: cooldown("2") },
            { tag: "rate limited 120 s", reason: "rate_limited", wait: 120, text: cooldown("2") },
            { tag: "not logged in", reason: "not_logged_in", wait: 0, text: Translations.t("upload_logs_not_logged_in") },
            { tag: "no logs", reason: "no_logs", wait: 0, text: Translations.t("upload_logs_no_logs") },
            { tag: "failed", reason: "failed", wait: 0, text: Translations.t("upload_logs_failed") },
            { tag: "unknown reason", reason: "disk_full", wait: 30, text: Translations.t("upload_logs_failed") }
        ]
    }

    function test_logUploadMessages(data) {
        const view = createView(true)
        const shown = messages(view)
        if (data.ok)
            service.logUploadSucceeded()
        else
            service.logUploadFailed(data.reason, data.wait)
        compare(shown.count, 1)
        compare(shown.signalArguments[0][0], Translations.t("upload_logs_title"))
        compare(shown.signalArguments[0][1], data.text)
        verify(data.text.indexOf("%1") === -1)
    }
}
