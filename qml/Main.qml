import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.settings
import appclient
import "controls/values.js" as Values

// The program's only window: size rules, start-up gating, the version blocker, closing
// into the tray, and the notices, announcements and update offers raised over the shell.
Window {
    id: mainWindow
    objectName: "mainWindow"

    readonly property bool isMobile: Values.isMobile()
    readonly property int desktopPreferredWidth: 400
    readonly property int desktopPreferredHeight: 900
    readonly property int desktopMinimumWidth: 360
    readonly property int desktopMinimumHeight: 560
    readonly property int desktopMaximumWidth: 480
    readonly property int desktopMaximumHeight: 900
    property size desktopAvailableContentSize: Qt.size(0, 0)

    readonly property int availableScreenWidth: Math.trunc(desktopAvailableContentSize.width > 0
        ? desktopAvailableContentSize.width : (Screen.width > 0 ? Screen.width : desktopPreferredWidth))
    readonly property int availableScreenHeight: Math.trunc(desktopAvailableContentSize.height > 0
        ? desktopAvailableContentSize.height : (Screen.height > 0 ? Screen.height : desktopPreferredHeight))
    readonly property int desktopMaxWidth: Math.max(1, Math.min(desktopMaximumWidth, availableScreenWidth))
    readonly property int desktopMaxHeight: Math.max(1, Math.min(desktopMaximumHeight, availableScreenHeight))
    readonly property int desktopMinWidth: Math.min(desktopMinimumWidth, desktopMaxWidth)
    readonly property int desktopMinHeight: Math.min(desktopMinimumHeight, desktopMaxHeight)
    readonly property int desktopWidth: fittedWindowSize(desktopPreferredWidth, desktopMinWidth, desktopMaxWidth)
    readonly property int desktopHeight: fittedWindowSize(desktopPreferredHeight, desktopMinHeight, desktopMaxHeight)
    readonly property int savedDesktopWidth: sanitizedWindowSize(windowSettings.width, desktopWidth, desktopMinWidth, desktopMaxWidth)
    readonly property int savedDesktopHeight: sanitizedWindowSize(windowSettings.height, desktopHeight, desktopMinHeight, desktopMaxHeight)

    // A screen reader hears where the focus is each time the window becomes active again.
    readonly property WindowFocusEcho focusEcho: WindowFocusEcho { window: mainWindow }

    readonly property int minimumStartupLoadingMs: 800
    // The first frame holds only the window in its background colour, so it shows as soon as
    // it can: the start-up overlay is drawn from the next frame, and the shell is made once the
    // first frame is on screen and shown from the frame after the overlay's.
    property bool firstFrameShown: false
    onFrameSwapped: {
        if (firstFrameShown)
            return
        firstFrameShown = true
        // The next frame follows even when nothing else on screen changes.
        update()
    }
    // Set once the frame after the first, the one that holds the start-up overlay, has gone to
    // the renderer.
    property bool startupOverlaySynced: false
    readonly property Item shell: shellLoader.item
    // The version blocker and the window's dialogs are made once the first frame is on screen,
    // or as soon as one of them is needed before then (the announcement dialog once the first
    // version check is handled); the update dialog is made with the window and makes its content
    // as it first opens.
    property bool windowDialogsWanted: false
    property bool announcementDialogWanted: false
    readonly property bool windowDialogsMade: firstFrameShown || windowDialogsWanted || versions.updateRequired
    readonly property Item versionBlocker: versionBlockerLoader.item
    readonly property QtObject messageDialog: messageDialogLoader.item
    readonly property QtObject announcementDialog: announcementDialogLoader.item
    readonly property QtObject closeChoiceOverlay: closeChoiceOverlayLoader.item
    readonly property QtObject linkFailureNotice: linkFailureNoticeLoader.item
    property bool startupLoadingDelayElapsed: false
    property bool sessionInitializationRequested: false
    property string selectedCloseBehavior: "tray"
    property string trayMenuLanguage: Translations.currentLanguage
    property bool windowSizeInitialized: false

    readonly property bool canShowStartupAnnouncement: startupLoadingDelayElapsed && startupVersionHandled
        && mainWindow.versions.canUseApp && !auth.isInitializing && shell !== null && shell.canShowStartupAnnouncement
    property var activeAnnouncement: ({})
    property int lastPopupAnnouncementId: 0
    property bool startupUpdatePending: false
    property bool startupVersionHandled: false

    // The version check, the updater and the announcements are services a build may not
    // publish; without them use is allowed and nothing is offered.
    readonly property QtObject versions: typeof versionChecker !== "undefined" && versionChecker
                                         ? versionChecker : noVersionChecker
    readonly property QtObject updater: typeof appUpdater !== "undefined" && appUpdater ? appUpdater : noUpdater
    readonly property QtObject announcements: typeof announcement !== "undefined" && announcement
                                              ? announcement : noAnnouncements

    QtObject {
        id: noVersionChecker
        readonly property bool isChecking: false
        readonly property bool checked: true
        readonly property bool updateRequired: false
        readonly property bool canUseApp: true
        readonly property string currentVersion: appInfo ? appInfo.version : ""
        readonly property string minimumVersion: ""
        readonly property string updateUrl: ""
        readonly property string downloadUrl: ""
        readonly property string latestVersion: ""
        readonly property bool updateAvailable: false
        readonly property bool metadataFetchSucceeded: false
        signal checkFinished(bool manual)
        function checkMinimumSupportedVersion() {}
        function exitApplication() { Qt.quit() }
    }
    QtObject {
        id: noUpdater
        readonly property string state: "idle"
    }
    QtObject {
        id: noAnnouncements
        readonly property int popupAnnouncementCount: 0
        signal popupAnnouncementsChanged()
        function getPopupAnnouncement(index) { return ({}) }
    }

    visible: true
    title: appInfo ? appInfo.name : ""
    // While the shell is shown its content panel covers the whole window, so the window clears
    // to the panel's colour and the panel draws no fill of its own: without a GPU a full-window
    // fill is a good part of what every frame costs. Before, and behind the version blocker,
    // the window shows its own background.
    color: shellLoader.visible && mainWindow.shell ? mainWindow.shell.contentPanelColor : Theme.appBackgroundColor
    width: savedDesktopWidth
    height: savedDesktopHeight
    minimumWidth: desktopMinWidth
    minimumHeight: desktopMinHeight
    maximumWidth: desktopMaxWidth
    maximumHeight: desktopMaxHeight

    function markStartupOverlaySynced() {
        startupOverlaySynced = true
    }

    function fittedWindowSize(preferred, minimum, maximum) {
        return Math.max(minimum, Math.min(preferred, maximum))
    }

    function sanitizedWindowSize(value, fallback, minimum, maximum) {
        const number = Number(value)
        if (!isFinite(number) || number < minimum || number > maximum)
            return fallback
        return Math.round(number)
    }

    function saveWindowSize() {
        if (!windowSizeInitialized)
            return
        const width = Math.round(mainWindow.width)
        const height = Math.round(mainWindow.height)
        windowSettings.width = width
        windowSettings.height = height
        // The property writes are stored lazily; write through so sync() flushes them now.
        windowSettings.setValue("width", width)
        windowSettings.setValue("height", height)
        windowSettings.sync()
    }

    function initializeSessionWhenAllowed() {
        if (sessionInitializationRequested || !mainWindow.versions.canUseApp)
            return
        sessionInitializationRequested = true
        auth.initializeSession()
    }

    function updateTrayMenuTranslations() {
        if (!trayHandler.available)
            return
        const keys = ["open_app", "close_behavior", "ask_every_time", "exit_application", "minimize_to_tray",
                      "system_proxy_restore_pending_title", "system_proxy_restore_pending_message",
                      "vpn_stop_unconfirmed_title", "vpn_stop_unconfirmed_message"]
        const texts = {}
        for (const key of keys)
            texts[key] = Translations.t(key)
        trayHandler.setMenuTranslations(texts)
    }

    function makeWindowDialogs() {
        windowDialogsWanted = true
    }

    function restoreFromSystemTray() {
        if (closeChoiceOverlay)
            closeChoiceOverlay.close()
        mainWindow.show()
        mainWindow.visibility = Window.Windowed
        mainWindow.raise()
        mainWindow.requestActivate()
    }

    function minimizeToSystemTray() {
        if (closeChoiceOverlay)
            closeChoiceOverlay.close()
        trayHandler.minimizeToTray()
        mainWindow.hide()
    }

    function openCloseChoiceOverlay() {
        makeWindowDialogs()
        selectedCloseBehavior = "tray"
        closeChoiceOverlay.rememberChoice = false
        closeChoiceOverlay.open()
    }

    function dismissCloseChoiceOverlay() {
        if (closeChoiceOverlay)
            closeChoiceOverlay.close()
    }

    function applyCloseChoice() {
        const behavior = selectedCloseBehavior === "exit" ? "exit" : "tray"
        if (closeChoiceOverlay && closeChoiceOverlay.rememberChoice)
            trayHandler.closeBehavior = behavior
        if (behavior === "exit")
            trayHandler.exitApplication()
        else
            minimizeToSystemTray()
    }

    function showMessage(title, text) {
        makeWindowDialogs()
        messageDialog.messageTitle = title ? title : Translations.t("notice")
        messageDialog.messageText = text ? text : ""
        messageDialog.open()
    }

    function announcementTitle(item, fallback) {
        if (item && item.title !== undefined && item.title !== null) {
            const text = String(item.title).trim()
            if (text !== "")
                return text
        }
        return fallback
    }

    function maybeOpenAnnouncementDialog() {
        if (!canShowStartupAnnouncement || mainWindow.announcements.popupAnnouncementCount <= 0
                || (announcementDialog && announcementDialog.visible))
            return
        announcementOpenTimer.restart()
    }

    function openAnnouncementDialog() {
        if (!canShowStartupAnnouncement || mainWindow.announcements.popupAnnouncementCount <= 0
                || appUpdateDialog.visible || startupUpdatePending)
            return
        const item = mainWindow.announcements.getPopupAnnouncement(0)
        if (!item || item.id === undefined || item.id === null || item.id === lastPopupAnnouncementId)
            return
        activeAnnouncement = item
        lastPopupAnnouncementId = item.id
        makeWindowDialogs()
        announcementDialog.open()
    }

    function plainTextFromMarkup(markup) {
        if (markup === undefined || markup === null)
            return ""
        const entities = { "&nbsp;": " ", "&lt;": "<", "&gt;": ">", "&quot;": "\"", "&#39;": "'", "&amp;": "&" }
        return String(markup)
            .replace(/<\s*br\s*\/?>/gi, "\n")
            .replace(/<\/\s*(p|div|li|h[1-6])\s*>/gi, "\n")
            .replace(/<[^>]*>/g, "")
            .replace(/&(nbsp|lt|gt|quot|#39|amp);/g, function (entity) { return entities[entity] })
            .replace(/\n{3,}/g, "\n\n")
            .trim()
    }

    function showAnnouncementDialog(item) {
        if (!item)
            return
        activeAnnouncement = item
        makeWindowDialogs()
        announcementDialog.open()
    }

    function maybeShowStartupUpdate() {
        if (!startupUpdatePending || !startupLoadingDelayElapsed || loadingOverlay.active)
            return
        startupUpdatePending = false
        if (appConfig.checkUpdatesOnStartup && mainWindow.versions.updateAvailable && !mainWindow.versions.updateRequired)
            appUpdateDialog.showUpdate()
    }

    onClosing: function (close) {
        close.accepted = false
        makeWindowDialogs()
        if (!trayHandler.available)
            trayHandler.exitApplication()
        else if (trayHandler.exitRequested || mainWindow.versions.updateRequired)
            trayHandler.exitApplication()
        else if (trayHandler.closeBehavior === "exit")
            trayHandler.exitApplication()
        else if (trayHandler.closeBehavior === "tray")
            minimizeToSystemTray()
        else
            openCloseChoiceOverlay()
    }

    onWidthChanged: if (windowSizeInitialized) windowSizeSaveTimer.restart()
    onHeightChanged: if (windowSizeInitialized) windowSizeSaveTimer.restart()
    onTrayMenuLanguageChanged: updateTrayMenuTranslations()
    onCanShowStartupAnnouncementChanged: maybeOpenAnnouncementDialog()

    Component.onCompleted: {
        updateTrayMenuTranslations()
        mainWindow.versions.checkMinimumSupportedVersion()
        initializeSessionWhenAllowed()
        windowSizeInitialized = true
    }

    Connections {
        target: mainWindow.versions
        function onCanUseAppChanged() { mainWindow.initializeSessionWhenAllowed() }
        function onCheckFinished(manual) {
            if (manual) {
                if (mainWindow.versions.updateAvailable)
                    appUpdateDialog.showUpdate()
                return
            }
            mainWindow.startupUpdatePending = appConfig.checkUpdatesOnStartup && mainWindow.versions.updateAvailable
                    && !mainWindow.versions.updateRequired
            mainWindow.startupVersionHandled = true
            // Announcements may open from here on.
            mainWindow.announcementDialogWanted = true
            mainWindow.maybeShowStartupUpdate()
        }
    }
    Connections {
        target: trayHandler
        function onShowWindowRequested() { mainWindow.restoreFromSystemTray() }
    }
    // The exit goes ahead although the VPN did not confirm its stop: said in the window for the
    // moment before it goes (the tray icon says it too where it can).
    Connections {
        target: service
        function onApplicationExitCleanupPending(systemProxyPending) {
            if (systemProxyPending)
                mainWindow.showMessage(Translations.t("system_proxy_restore_pending_title"),
                                       Translations.t("system_proxy_restore_pending_message"))
            else
                mainWindow.showMessage(Translations.t("vpn_stop_unconfirmed_title"),
                                       Translations.t("vpn_stop_unconfirmed_message"))
        }
    }
    Connections {
        target: mainWindow.announcements
        function onPopupAnnouncementsChanged() { mainWindow.maybeOpenAnnouncementDialog() }
    }
    Connections {
        target: auth
        function onIsInitializingChanged() { mainWindow.maybeOpenAnnouncementDialog() }
    }

    Settings {
        id: windowSettings
        objectName: "windowSettings"
        category: "Window"
        fileName: appInfo && appInfo.settingsFilePath ? appInfo.settingsFilePath : ""
        property int width: 0
        property int height: 0
    }

    Timer {
        id: startupLoadingTimer
        interval: mainWindow.minimumStartupLoadingMs
        repeat: false
        property double startedAt: 0
        // A single shot from the window's creation; it never repeats.
        Component.onCompleted: {
            startedAt = Date.now()
            start()
        }
        onTriggered: {
            // A coarse timer may fire a little early: the overlay holds for the whole minimum.
            const left = startedAt + mainWindow.minimumStartupLoadingMs - Date.now()
            if (left > 0) {
                interval = left
                start()
                return
            }
            mainWindow.startupLoadingDelayElapsed = true
            mainWindow.maybeShowStartupUpdate()
            mainWindow.maybeOpenAnnouncementDialog()
        }
    }
    Timer {
        id: windowSizeSaveTimer
        interval: 250
        repeat: false
        onTriggered: mainWindow.saveWindowSize()
    }
    Timer {
        id: announcementOpenTimer
        interval: 300
        repeat: false
        onTriggered: mainWindow.openAnnouncementDialog()
    }

    // The content shell `mainContent` (MainView.qml), loaded from its file so that neither it
    // nor the pages it hosts are compiled before the first frame. Should the version check block
    // use before that frame, the shell is made at once, to lie hidden behind the blocker.
    Loader {
        id: shellLoader
        objectName: "mainContentLoader"
        readonly property bool wanted: mainWindow.firstFrameShown || mainWindow.versions.updateRequired
        anchors.fill: parent
        visible: mainWindow.versions.canUseApp && mainWindow.startupOverlaySynced
        enabled: mainWindow.versions.canUseApp && !service.isExiting && mainWindow.updater.state !== "installing"
        onWantedChanged: loadShell()
        Component.onCompleted: loadShell()

        function loadShell() {
            if (!wanted || item || status !== Loader.Null)
                return
            // A shell made after the session restore ended signed out did not hear it end: it
            // is made on the login page, as the restore's end would have shown it, so the home
            // page under the login is not made before it is shown.
            const signedOut = mainWindow.sessionInitializationRequested && !auth.isInitializing && !auth.isLoggedIn
            setSource(Qt.resolvedUrl("MainView.qml"),
                      { objectName: "mainContent", createPagesWhenShown: true, authPage: signedOut ? "login" : "" })
        }
    }
    // afterAnimating comes on this thread just before a frame goes to the renderer; the flag is
    // set on the turn after, once that frame has been handed over.
    Connections {
        target: mainWindow
        enabled: mainWindow.firstFrameShown && !mainWindow.startupOverlaySynced
        function onAfterAnimating() { Qt.callLater(mainWindow.markStartupOverlaySynced) }
    }
    Connections {
        target: mainWindow.shell
        function onShowMessage(title, text) { mainWindow.showMessage(title, text) }
        function onAnnouncementSelected(item) { mainWindow.showAnnouncementDialog(item) }
        function onUpdateRequested() { appUpdateDialog.showUpdate() }
    }

    PageLoadingOverlay {
        id: loadingOverlay
        objectName: "loadingOverlay"
        z: 100
        // Drawn from the second frame: the first holds only the window's background.
        layerShown: mainWindow.firstFrameShown
        backgroundColor: Theme.appBackgroundColor
        active: (mainWindow.versions.isChecking && !mainWindow.versions.checked)
                || (!mainWindow.versions.checked && !mainWindow.versions.updateRequired)
                || auth.isInitializing || !mainWindow.startupLoadingDelayElapsed
        onActiveChanged: if (!active) mainWindow.maybeShowStartupUpdate()
    }

    Loader {
        id: versionBlockerLoader
        anchors.fill: parent
        z: 1000
        active: mainWindow.windowDialogsMade
        sourceComponent: VersionBlocker {
            id: blocker
            // Sized with the window as it is made, so it can be used at once.
            width: mainWindow.width
            height: mainWindow.height
            visible: mainWindow.versions.updateRequired
            versions: mainWindow.versions
            onDownloadRequested: {
                if (mainWindow.versions.updateAvailable && mainWindow.versions.downloadUrl !== "")
                    appUpdateDialog.showUpdate()
                else
                    LinkOpener.open(blocker.downloadUrl)
            }
            onExitRequested: {
                if (trayHandler.available)
                    trayHandler.exitApplication()
                else
                    mainWindow.versions.exitApplication()
            }
        }
    }

    Loader {
        id: messageDialogLoader
        active: mainWindow.windowDialogsMade
        sourceComponent: MessageDialog {
            parent: Overlay.overlay
        }
    }

    // A link that no browser took, whoever opened it (a link is opened only once the window
    // shows its first frame, when this is made).
    Loader {
        id: linkFailureNoticeLoader
        active: mainWindow.windowDialogsMade
        sourceComponent: LinkFailureNotice {}
    }

    Loader {
        id: announcementDialogLoader
        active: mainWindow.windowDialogsMade || mainWindow.announcementDialogWanted
        sourceComponent: AnnouncementDialog {
            parent: Overlay.overlay
            title: mainWindow.announcementTitle(mainWindow.activeAnnouncement, Translations.t("notice"))
            // Bodies come from the backend as markup; they are shown as plain text only.
            bodyText: mainWindow.plainTextFromMarkup(mainWindow.activeAnnouncement ? mainWindow.activeAnnouncement.content : "")
        }
    }

    AppUpdateDialog {
        id: appUpdateDialog
        objectName: "appUpdateDialog"
        parent: mainWindow.contentItem
        onClosed: mainWindow.maybeOpenAnnouncementDialog()
    }

    Loader {
        id: closeChoiceOverlayLoader
        active: mainWindow.windowDialogsMade
        sourceComponent: CloseChoiceOverlay {
            parent: Overlay.overlay
            width: mainWindow.width
            height: mainWindow.height
            selectedBehavior: mainWindow.selectedCloseBehavior
            onBehaviorChosen: function (behavior) { mainWindow.selectedCloseBehavior = behavior }
            onDismissRequested: mainWindow.dismissCloseChoiceOverlay()
            onApplyRequested: mainWindow.applyCloseChoice()
        }
    }
}
