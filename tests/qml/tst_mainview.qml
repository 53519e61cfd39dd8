import QtQuick
import QtTest
import appclient

// The content shell: navigation between sections and sign-in pages, the sliding menu,
// the recovery button and the pages made when first shown.
MainViewTestCase {
    id: testCase
    name: "MainView"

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
}
