import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    Component {
        id: mainComponent
        Main {}
    }

    function resetFakes() {
        versionChecker.isChecking = false
        versionChecker.checked = false
        versionChecker.updateRequired = false
        versionChecker.canUseApp = false
        versionChecker.updateAvailable = false
        versionChecker.downloadUrl = ""
        versionChecker.updateUrl = ""
        versionChecker.minimumVersion = ""
        auth.isInitializing = false
        trayHandler.available = true
        trayHandler.exitRequested = false
        trayHandler.closeBehavior = "ask"
        appConfig.checkUpdatesOnStartup = true
        appUpdater.state = "idle"
        announcement.popups = []
    }

    function init() {
        resetFakes()
    }

    function createWindow(properties) {
        const window = createTemporaryObject(mainComponent, testCase, properties || {})
        verify(window !== null, "Main loads")
        return window
    }

    function find(window, name) {
        // The window's own items first: a page may carry an item of the same name (the home
        // page has a loading overlay of its own), and pages come and go with their sections.
        const children = window.contentItem ? window.contentItem.children : []
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === name)
                return children[i]
        }
        const item = findChild(window.contentItem, name)
        if (item)
            return item
        return findChild(window, name)
    }

    // The version check answers at once: the overlay still holds for the minimum time,
    // then the shell appears and the session is restored exactly once.
    function test_gatingHoldsTheOverlayForTheMinimumTime() {
        const initializeBefore = auth.initializeCalls
        const started = Date.now()
        const window = createWindow()
        compare(versionChecker.minimumCheckCalls > 0, true)
        const overlay = find(window, "loadingOverlay")
        verify(overlay.active)
        versionChecker.checked = true
        versionChecker.canUseApp = true
        versionChecker.checkFinished(false)
        compare(auth.initializeCalls, initializeBefore + 1)
        verify(overlay.active, "still held by the minimum time")
        tryCompare(overlay, "active", false, 10000)
        verify(Date.now() - started >= window.minimumStartupLoadingMs)
        verify(find(window, "mainContent").visible)
        verify(!find(window, "versionBlocker").visible)

        versionChecker.canUseApp = false
        versionChecker.canUseApp = true
        compare(auth.initializeCalls, initializeBefore + 1, "restored once per run")
    }

    // The first frame holds only the window's background: the overlay draws from the next
    // frame, and the shell is made once the first frame is on screen.
    function test_firstFrameHoldsOnlyTheWindow() {
        const window = createWindow()
        verify(!window.firstFrameShown)
        compare(window.shell, null, "no shell before the first frame")
        verify(find(window, "loadingOverlay").active)
        compare(find(window, "overlayLayer").visible, false, "nothing drawn over the background yet")
        tryCompare(window, "firstFrameShown", true)
        verify(window.shell !== null, "made once the first frame is on screen")
        compare(find(window, "mainContent"), window.shell)
        compare(window.shell.createPagesWhenShown, true)
        verify(find(window, "overlayLayer").visible, "the overlay draws from the second frame")
        tryCompare(window, "startupOverlaySynced", true)
    }

    // A version check that blocks use before the first frame makes the shell at once, hidden
    // behind the blocker.
    function test_blockedVersionMakesTheShellAtOnce() {
        const window = createWindow()
        versionChecker.updateRequired = true
        versionChecker.checked = true
        verify(window.shell !== null)
        verify(!find(window, "mainContent").visible)
        verify(find(window, "versionBlocker").visible)
    }

    // The restore may end signed out before the shell exists (the version check answered before
    // the first frame): the shell opens on the login page all the same.
    function test_shellMadeAfterASignedOutRestoreShowsTheLogin() {
        auth.isLoggedIn = false
        const window = createWindow()
        versionChecker.checked = true
        versionChecker.canUseApp = true
        versionChecker.checkFinished(false)
        verify(window.sessionInitializationRequested)
        compare(window.shell, null, "the restore ran before the shell was made")
        tryCompare(window, "firstFrameShown", true)
        compare(window.shell.authPage, "login")
    }

    // Signed out, the window opens on the login page with the focus in its first field.
    function test_signedOutStartFocusesTheFirstField() {
        auth.isLoggedIn = false
        const window = createWindow()
        versionChecker.checked = true
        versionChecker.canUseApp = true
        versionChecker.checkFinished(false)
        tryCompare(find(window, "loadingOverlay"), "active", false, 10000)
        const email = findChild(window.shell, "emailField")
        verify(email !== null)
        tryCompare(window, "activeFocusItem", email)
    }

    // The window under the shell shows the content panel's colour in both palettes, though the
    // panel leaves its fill to the window's clear; before the shell, the window's own background.
    function test_shellBackgroundInBothPalettes_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }

    function test_shellBackgroundInBothPalettes(data) {
        const darkBefore = Theme.darkMode
        Theme.darkMode = data.dark
        try {
            auth.isLoggedIn = false
            const window = createWindow()
            compare(window.color, Theme.appBackgroundColor, "the window's own background before the shell")
            versionChecker.checked = true
            versionChecker.canUseApp = true
            versionChecker.checkFinished(false)
            tryCompare(find(window, "loadingOverlay"), "active", false, 10000)
            verify(find(window, "mainContent").visible)
            frameWaiter.waitForFrame(window.contentItem, 3000)
            const image = grabImage(window.contentItem)
            // The bottom corners hold nothing but the background.
            for (const x of [1, image.width - 2])
                verify(Qt.colorEqual(image.pixel(x, image.height - 2), Theme.contentBackgroundColor),
                       "pixel " + x + " is " + image.pixel(x, image.height - 2) + ", not " + Theme.contentBackgroundColor)
        } finally {
            Theme.darkMode = darkBefore
        }
    }

    function test_overlayWaitsForTheSessionRestore() {
        const window = createWindow()
        auth.isInitializing = true
        versionChecker.checked = true
        versionChecker.canUseApp = true
        const overlay = find(window, "loadingOverlay")
        // Past the minimum time (its timer may run late while the shell is being made).
        tryCompare(window, "startupLoadingDelayElapsed", true, 5000)
        verify(overlay.active, "the restore keeps the overlay")
        auth.isInitializing = false
        verify(!overlay.active)
    }

    function test_updateRequiredShowsTheBlockerAndNeverRestores() {
        const initializeBefore = auth.initializeCalls
        const window = createWindow()
        versionChecker.minimumVersion = "2.0.0"
        versionChecker.updateUrl = "https://example.invalid/"
        versionChecker.updateRequired = true
        versionChecker.checked = true
        versionChecker.checkFinished(false)
        const blocker = find(window, "versionBlocker")
        verify(blocker.visible)
        verify(!find(window, "mainContent").visible)
        compare(auth.initializeCalls, initializeBefore)
        verify(find(window, "blockerVersions").text.indexOf("2.0.0") >= 0)
        verify(find(window, "blockerDownloadButton").visible)

        // Closing quits even with the tray behaviour.
        trayHandler.closeBehavior = "tray"
        const exitsBefore = trayHandler.exitCalls
        window.close()
        compare(trayHandler.exitCalls, exitsBefore + 1)
        verify(window.visible)
    }

    // Without an update to download, the blocker's button opens the website address from the
    // settings, and only when it is a web address.
    function test_blockerDownloadOpensOnlyWebAddresses_data() {
        return [
            { tag: "web address", url: "https://example.invalid/download", opened: ["https://example.invalid/download"] },
            { tag: "file address", url: "file:///etc/passwd", opened: [] },
            { tag: "script address", url: "javascript:alert(1)", opened: [] },
        ]
    }

    function test_blockerDownloadOpensOnlyWebAddresses(data) {
        const originalHandler = LinkOpener.handler
        const opened = []
        LinkOpener.handler = function (url) { opened.push(url); return true }
        try {
            const window = createWindow()
            versionChecker.minimumVersion = "2.0.0"
            versionChecker.updateUrl = data.url
            versionChecker.updateRequired = true
            versionChecker.checked = true
            versionChecker.checkFinished(false)
            const button = find(window, "blockerDownloadButton")
            verify(button.visible)
            if (data.opened.length === 0)
                ignoreWarning(/refused a link that is not http or https/)
            mouseClick(button)
            compare(opened, data.opened)
            verify(!find(window, "appUpdateDialog").opened, "no update to offer")
        } finally {
            LinkOpener.handler = originalHandler
        }
    }

    function isInside(item, ancestor) {
        for (let node = item; node; node = node.parent) {
            if (node === ancestor)
                return true
        }
        return false
    }

    // A link that no browser takes, from the version blocker's download or from About's legal
    // links, through the real launcher and an xdg-open that finds no browser: the window's one
    // notice shows above what is on top, takes the keyboard, offers the link to copy and closes
    // with Escape, leaving what was under it as it was.
    function test_linkWithoutABrowserIsOfferedOverWhatIsOnTop_data() {
        return [
            { tag: "version blocker's download", row: "", link: "https://example.invalid/" },
            { tag: "About's terms", row: "termsRow", link: "https://example.invalid/en/docs/terms-of-service" },
            { tag: "About's privacy", row: "privacyRow", link: "https://example.invalid/en/docs/privacy-policy" },
        ]
    }

    function test_linkWithoutABrowserIsOfferedOverWhatIsOnTop(data) {
        qmlTestSetup.makeBrowserless()
        try {
            const window = createWindow()
            window.requestActivate()
            tryVerify(function () { return window.active }, 5000, "the keys go to the window")
            versionChecker.minimumVersion = "2.0.0"
            versionChecker.updateUrl = data.link.replace(/en\/docs\/.*$/, "")
            const blocked = data.row === ""
            versionChecker.updateRequired = blocked
            versionChecker.canUseApp = !blocked
            versionChecker.checked = true
            versionChecker.checkFinished(false)
            let under = null
            if (blocked) {
                under = find(window, "versionBlocker")
                verify(under.visible)
                mouseClick(find(window, "blockerDownloadButton"))
            } else {
                tryVerify(function () { return window.shell !== null })
                tryCompare(find(window, "loadingOverlay"), "active", false, 10000)
                under = findChild(window.shell, "aboutDialog")
                under.open()
                tryCompare(under, "opened", true)
                const row = findChild(under.contentItem, data.row)
                verify(row)
                mouseClick(row)
            }
            const notice = window.linkFailureNotice
            verify(notice)
            tryCompare(notice, "opened", true, 5000)
            compare(qmlTestSetup.browserlessLinks(), [data.link])
            compare(findChild(notice.contentItem, "linkFailureTitle").text, Translations.t("link_not_opened_title"))
            compare(findChild(notice.contentItem, "linkNoBrowserText").text, Translations.t("link_no_browser"))
            compare(findChild(notice.contentItem, "linkCopyText").text, data.link)
            verify(under.visible, "what was on top stays under the notice")

            // The keyboard is in the notice, and stays there, Tab reaches the copy button.
            const box = notice.contentItem.parent
            tryVerify(function () { return isInside(window.activeFocusItem, box) }, 2000, "the focus moves into the notice")
            wait(50)
            verify(isInside(window.activeFocusItem, box), "the focus stays in the notice")
            const copyButton = findChild(notice.contentItem, "linkCopyButton")
            for (let i = 0; i < 4 && window.activeFocusItem !== copyButton; ++i)
                keyClick(Qt.Key_Tab)
            compare(window.activeFocusItem, copyButton)
            keyClick(Qt.Key_Space)
            compare(copyButton.text, Translations.t("link_copied"))

            keyClick(Qt.Key_Escape)
            tryCompare(notice, "opened", false)
            verify(under.visible)
            if (!blocked)
                verify(under.opened, "About stays open under the notice")
            tryVerify(function () { return isInside(window.activeFocusItem, blocked ? under : under.contentItem.parent) },
                      2000, "the focus goes back")
        } finally {
            qmlTestSetup.restoreDesktop()
        }
    }

    function test_closeBehaviour_data() {
        return [
            { tag: "no tray", available: false, exitRequested: false, behavior: "tray", exits: 1, minimizes: 0, overlay: false },
            { tag: "exit already requested", available: true, exitRequested: true, behavior: "ask", exits: 1, minimizes: 0, overlay: false },
            { tag: "behaviour exit", available: true, exitRequested: false, behavior: "exit", exits: 1, minimizes: 0, overlay: false },
            { tag: "behaviour tray", available: true, exitRequested: false, behavior: "tray", exits: 0, minimizes: 1, overlay: false },
            { tag: "behaviour ask", available: true, exitRequested: false, behavior: "ask", exits: 0, minimizes: 0, overlay: true },
        ]
    }

    function test_closeBehaviour(data) {
        const window = createWindow()
        trayHandler.available = data.available
        trayHandler.exitRequested = data.exitRequested
        trayHandler.closeBehavior = data.behavior
        const exitsBefore = trayHandler.exitCalls
        const minimizesBefore = trayHandler.minimizeCalls
        window.close()
        compare(trayHandler.exitCalls - exitsBefore, data.exits)
        compare(trayHandler.minimizeCalls - minimizesBefore, data.minimizes)
        compare(find(window, "closeChoiceOverlay").opened || find(window, "closeChoiceOverlay").visible, data.overlay)
        compare(window.visible, data.minimizes === 0, "hidden only into the tray")
    }

    function test_closeChoiceOverlayRemembersExit() {
        const window = createWindow()
        window.close()
        const overlay = find(window, "closeChoiceOverlay")
        tryCompare(overlay, "opened", true)
        compare(window.selectedCloseBehavior, "tray")
        const remember = find(window, "rememberCloseChoice")
        verify(!remember.checked)
        mouseClick(find(window, "exitAppOption"))
        compare(window.selectedCloseBehavior, "exit")
        mouseClick(remember)
        verify(remember.checked)
        const exitsBefore = trayHandler.exitCalls
        mouseClick(find(window, "closeChoiceOkButton"))
        compare(trayHandler.closeBehavior, "exit")
        compare(trayHandler.exitCalls, exitsBefore + 1)
    }

    function test_closeChoiceOverlayTrayWithoutRemembering() {
        const window = createWindow()
        window.close()
        const overlay = find(window, "closeChoiceOverlay")
        tryCompare(overlay, "opened", true)
        const minimizesBefore = trayHandler.minimizeCalls
        mouseClick(find(window, "closeChoiceOkButton"))
        compare(trayHandler.closeBehavior, "ask", "the stored behaviour is unchanged")
        compare(trayHandler.minimizeCalls, minimizesBefore + 1)
        tryCompare(overlay, "visible", false)
        verify(!window.visible)

        // The tray's open entry brings the window back and clears a reopened overlay.
        window.close()
        trayHandler.showWindowRequested()
        verify(window.visible)
        tryCompare(overlay, "visible", false)
    }

    function test_trayTextsFollowTheLanguage() {
        const window = createWindow()
        const before = trayHandler.menuTranslationCalls
        verify(before > 0)
        compare(Object.keys(trayHandler.menuTranslations).sort(),
                ["ask_every_time", "close_behavior", "exit_application", "minimize_to_tray", "open_app",
                 "system_proxy_restore_pending_message", "system_proxy_restore_pending_title",
                 "vpn_stop_unconfirmed_message", "vpn_stop_unconfirmed_title"])
        const previous = Translations.currentLanguage
        Translations.currentLanguage = previous === "zh" ? "en" : "zh"
        compare(trayHandler.menuTranslationCalls, before + 1)
        compare(trayHandler.menuTranslations["open_app"], Translations.t("open_app"))
        Translations.currentLanguage = previous
    }

    function test_sizeRules_data() {
        return [
            { tag: "1920x1040", area: Qt.size(1920, 1040), stored: 0, w: 400, h: 900, minW: 360, maxW: 480, minH: 560, maxH: 900 },
            { tag: "1366x700 ignores a stored 850", area: Qt.size(1366, 700), stored: 850, w: 400, h: 700, minW: 360, maxW: 480, minH: 560, maxH: 700 },
            { tag: "300x500", area: Qt.size(300, 500), stored: 0, w: 300, h: 500, minW: 300, maxW: 300, minH: 500, maxH: 500 },
        ]
    }

    function test_sizeRules(data) {
        const window = createWindow({ desktopAvailableContentSize: data.area })
        compare(window.desktopMinWidth, data.minW)
        compare(window.desktopMaxWidth, data.maxW)
        compare(window.desktopMinHeight, data.minH)
        compare(window.desktopMaxHeight, data.maxH)
        compare(window.sanitizedWindowSize(data.stored, window.desktopHeight, window.desktopMinHeight, window.desktopMaxHeight), data.h)
        compare(window.desktopWidth, data.w)
    }

    function test_rememberedSizeIsSavedOnceAfterResizing() {
        const window = createWindow({ desktopAvailableContentSize: Qt.size(1920, 1040) })
        const settings = findChild(window, "windowSettings")
        settings.width = 0
        settings.height = 0
        compare(window.width, 400)
        window.width = 420
        wait(100)
        window.width = 430
        wait(100)
        window.width = 440
        compare(settings.width, 0, "nothing saved while resizing")
        tryCompare(settings, "width", 440, 1000)
        compare(settings.height, 900)
    }

    // A remembered 479 on a work area that narrows to 450: the fitted 400 is used and stored.
    function test_rememberedSizeGivesWayToANarrowerScreen() {
        const stored = createTemporaryQmlObject("import Qt.labs.settings; Settings { category: 'Window'; "
                                                + "fileName: appInfo.settingsFilePath; property int width: 0 }", testCase)
        stored.setValue("width", 479)
        stored.sync()
        const window = createWindow({ desktopAvailableContentSize: Qt.size(1920, 1040) })
        const settings = findChild(window, "windowSettings")
        compare(window.width, 479)
        window.desktopAvailableContentSize = Qt.size(450, 1040)
        compare(window.width, 400)
        tryCompare(settings, "width", 400, 1000)
    }

    function test_popupAnnouncementOpensOnceAfterTheStartupDelay() {
        const window = createWindow()
        announcement.popups = [{ id: 7, title: "  Maintenance ", content: "<p>Tonight &amp; tomorrow</p>" }]
        versionChecker.checked = true
        versionChecker.canUseApp = true
        versionChecker.checkFinished(false)
        const dialog = find(window, "announcementDialog")
        wait(700)
        verify(!dialog.visible, "nothing before the start-up delay")
        tryCompare(dialog, "opened", true, 2000)
        compare(find(window, "announcementTitle").text, "Maintenance")
        compare(find(window, "announcementText").text, "Tonight & tomorrow")
        dialog.close()
        tryCompare(dialog, "visible", false)

        announcement.popups = [{ id: 7, title: "Maintenance", content: "again" }]
        wait(500)
        verify(!dialog.visible, "the same id is not shown twice")

        announcement.popups = [{ id: 8, title: "", content: "new" }]
        tryCompare(dialog, "opened", true, 2000)
        compare(find(window, "announcementTitle").text, Translations.t("notice"))
    }

    function test_startupUpdateOfferGoesFirst() {
        const window = createWindow()
        versionChecker.updateAvailable = true
        versionChecker.downloadUrl = "https://example.invalid/setup.exe"
        announcement.popups = [{ id: 3, title: "News", content: "" }]
        versionChecker.checked = true
        versionChecker.canUseApp = true
        versionChecker.checkFinished(false)
        const updateDialog = find(window, "appUpdateDialog")
        const dialog = find(window, "announcementDialog")
        tryCompare(updateDialog, "opened", true, 3000)
        wait(500)
        verify(!dialog.visible)
        updateDialog.close()
        tryCompare(dialog, "opened", true, 2000)
    }

    function test_manualCheckOffersOnlyAnUpdate() {
        const window = createWindow()
        appConfig.checkUpdatesOnStartup = false
        const updateDialog = find(window, "appUpdateDialog")
        versionChecker.checkFinished(true)
        wait(50)
        verify(!updateDialog.visible)
        versionChecker.updateAvailable = true
        versionChecker.checkFinished(true)
        tryCompare(updateDialog, "opened", true)
    }

    // A quit that goes ahead without a confirmed disconnect says so in the window.
    function test_exitCleanupPendingIsNoticed_data() {
        return [
            { tag: "system proxy left", pending: true, title: "system_proxy_restore_pending_title",
              text: "system_proxy_restore_pending_message" },
            { tag: "engine stop unconfirmed", pending: false, title: "vpn_stop_unconfirmed_title",
              text: "vpn_stop_unconfirmed_message" }
        ]
    }
    function test_exitCleanupPendingIsNoticed(data) {
        const window = createWindow()
        service.applicationExitCleanupPending(data.pending)
        const dialog = find(window, "messageDialog")
        tryCompare(dialog, "opened", true)
        compare(find(window, "messageTitle").text, Translations.t(data.title))
        compare(find(window, "messageText").text, Translations.t(data.text))
    }

    function test_noticeFallsBackToTheNoticeTitle() {
        const window = createWindow()
        window.showMessage("", "Body")
        const dialog = find(window, "messageDialog")
        tryCompare(dialog, "opened", true)
        compare(find(window, "messageTitle").text, Translations.t("notice"))
        window.showMessage("Other", "Second")
        compare(find(window, "messageTitle").text, "Other")
        compare(find(window, "messageText").text, "Second")
        verify(dialog.visible)
    }
}
