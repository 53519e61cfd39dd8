import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.settings

// The program's only window: size rules, start-up gating, the version blocker, closing
// into the tray, and the notices, announcements and update offers raised over the shell.
Window {
    id: mainWindow
    objectName: "mainWindow"

    readonly property bool isMobile: Qt.platform.os === "android" || Qt.platform.os === "ios"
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

    readonly property int minimumStartupLoadingMs: 800
    property bool startupLoadingDelayElapsed: false
    property bool sessionInitializationRequested: false
    property string selectedCloseBehavior: "tray"
    property string trayMenuLanguage: Translations.currentLanguage
    property bool windowSizeInitialized: false

    readonly property bool canShowStartupAnnouncement: startupLoadingDelayElapsed && startupVersionHandled
        && mainWindow.versions.canUseApp && !auth.isInitializing && mainContent.canShowStartupAnnouncement
    property var activeAnnouncement: ({})
    property int lastPopupAnnouncementId: 0
    property bool startupUpdatePending: false
    property bool startupVersionHandled: false

    readonly property color onAccentColor: Theme.darkMode ? "#0b1322" : "white"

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
    color: Theme.appBackgroundColor
    width: savedDesktopWidth
    height: savedDesktopHeight
    minimumWidth: desktopMinWidth
    minimumHeight: desktopMinHeight
    maximumWidth: desktopMaxWidth
    maximumHeight: desktopMaxHeight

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
                      "system_proxy_restore_pending_title", "system_proxy_restore_pending_message"]
        const texts = {}
        for (const key of keys)
            texts[key] = Translations.t(key)
        trayHandler.setMenuTranslations(texts)
    }

    function restoreFromSystemTray() {
        closeChoiceOverlay.close()
        mainWindow.show()
        mainWindow.visibility = Window.Windowed
        mainWindow.raise()
        mainWindow.requestActivate()
    }

    function minimizeToSystemTray() {
        closeChoiceOverlay.close()
        trayHandler.minimizeToTray()
        mainWindow.hide()
    }

    function openCloseChoiceOverlay() {
        selectedCloseBehavior = "tray"
        rememberCloseChoice.checked = false
        closeChoiceOverlay.open()
    }

    function dismissCloseChoiceOverlay() {
        closeChoiceOverlay.close()
    }

    function applyCloseChoice() {
        const behavior = selectedCloseBehavior === "exit" ? "exit" : "tray"
        if (rememberCloseChoice.checked)
            trayHandler.closeBehavior = behavior
        if (behavior === "exit")
            trayHandler.exitApplication()
        else
            minimizeToSystemTray()
    }

    function showMessage(title, text) {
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
        if (!canShowStartupAnnouncement || mainWindow.announcements.popupAnnouncementCount <= 0 || announcementDialog.visible)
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
            mainWindow.maybeShowStartupUpdate()
        }
    }
    Connections {
        target: trayHandler
        function onShowWindowRequested() { mainWindow.restoreFromSystemTray() }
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
        running: true
        onTriggered: {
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

    component FilledButton: Button {
        id: filled
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: text
        background: Rectangle {
            radius: Theme.menuItemRadius
            color: filled.hovered || filled.pressed ? Theme.accentStrongColor : Theme.accentColor
            Behavior on color { ColorAnimation { duration: 120 } }
        }
        contentItem: Text {
            text: filled.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pixelSize: Theme.bodyFontSize
            font.weight: Theme.emphasisFontWeight
            color: mainWindow.onAccentColor
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    component IconButton: ToolButton {
        id: iconButton
        property string iconSource: "qrc:/icons/close.svg"
        property int iconSize: 18
        property int cornerRadius: Theme.menuItemRadius
        hoverEnabled: true
        Accessible.role: Accessible.Button
        background: Rectangle {
            radius: iconButton.cornerRadius
            color: iconButton.pressed ? Theme.activeBackgroundColor
                   : iconButton.hovered ? Theme.hoverBackgroundColor : "transparent"
            Behavior on color { ColorAnimation { duration: 120 } }
        }
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                implicitWidth: iconButton.iconSize
                implicitHeight: iconButton.iconSize
                source: iconButton.iconSource
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    component DialogCard: Rectangle {
        radius: Theme.menuItemRadius
        color: Theme.elevatedSurfaceColor
        border.width: 1
        border.color: Theme.hairlineColor
    }

    component CloseOption: ItemDelegate {
        id: option
        property bool selected: false
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        hoverEnabled: true
        Accessible.role: Accessible.RadioButton
        Accessible.name: text
        Accessible.checked: selected
        background: Rectangle {
            radius: Theme.menuItemRadius
            color: option.hovered || option.pressed ? Theme.hoverBackgroundColor : "transparent"
            Behavior on color { ColorAnimation { duration: 120 } }
        }
        contentItem: Item {
            Rectangle {
                id: ring
                x: 12 - option.leftPadding
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                radius: 10
                color: Theme.contentBackgroundColor
                border.width: 2
                border.color: option.selected ? Theme.accentColor : Theme.dividerColor
                Rectangle {
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    radius: 5
                    color: Theme.accentColor
                    visible: option.selected
                }
            }
            Text {
                anchors.left: ring.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: option.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.bodyFontSize
                font.weight: option.selected ? Theme.emphasisFontWeight : Theme.bodyFontWeight
                color: option.selected ? Theme.accentColor : Theme.textColor
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    MainView {
        id: mainContent
        objectName: "mainContent"
        anchors.fill: parent
        visible: mainWindow.versions.canUseApp
        enabled: mainWindow.versions.canUseApp && !service.isExiting && mainWindow.updater.state !== "installing"
        onShowMessage: function (title, text) { mainWindow.showMessage(title, text) }
        onAnnouncementSelected: function (item) { mainWindow.showAnnouncementDialog(item) }
        onUpdateRequested: appUpdateDialog.showUpdate()
    }

    PageLoadingOverlay {
        id: loadingOverlay
        objectName: "loadingOverlay"
        z: 100
        backgroundColor: Theme.appBackgroundColor
        active: (mainWindow.versions.isChecking && !mainWindow.versions.checked)
                || (!mainWindow.versions.checked && !mainWindow.versions.updateRequired)
                || auth.isInitializing || !mainWindow.startupLoadingDelayElapsed
        onActiveChanged: if (!active) mainWindow.maybeShowStartupUpdate()
    }

    Item {
        id: versionBlocker
        objectName: "versionBlocker"
        anchors.fill: parent
        z: 1000
        visible: mainWindow.versions.updateRequired
        readonly property string downloadUrl: mainWindow.versions.updateAvailable && mainWindow.versions.downloadUrl !== ""
                                              ? mainWindow.versions.downloadUrl : mainWindow.versions.updateUrl

        Rectangle {
            anchors.fill: parent
            color: Theme.appBackgroundColor
        }
        MouseArea {
            anchors.fill: parent
            enabled: versionBlocker.visible
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
        }

        DialogCard {
            anchors.centerIn: parent
            width: Math.min(mainWindow.width - 36, 340)
            height: blockerColumn.implicitHeight + 36

            ColumnLayout {
                id: blockerColumn
                anchors.fill: parent
                anchors.margins: 18
                spacing: 14

                Text {
                    objectName: "blockerTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: Translations.t("update_required_title")
                    color: Theme.textColor
                    font.pixelSize: Theme.emphasisFontSize
                    font.weight: Theme.emphasisFontWeight
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: Translations.t("update_required_message")
                    color: Theme.mutedTextColor
                    font.pixelSize: Theme.bodyFontSize
                    lineHeight: 1.25
                }
                Text {
                    objectName: "blockerVersions"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: Translations.t("current_version_label") + ": " + mainWindow.versions.currentVersion
                          + (mainWindow.versions.minimumVersion !== ""
                             ? "\n" + Translations.t("minimum_version_label") + ": " + mainWindow.versions.minimumVersion : "")
                    color: Theme.mutedTextColor
                    font.pixelSize: Theme.captionFontSize
                    lineHeight: 1.25
                }
                Button {
                    id: blockerDownloadButton
                    objectName: "blockerDownloadButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 42
                    visible: versionBlocker.downloadUrl !== ""
                    enabled: visible
                    hoverEnabled: true
                    text: Translations.t("update_download_link")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    background: Rectangle {
                        radius: Theme.menuItemRadius
                        color: blockerDownloadButton.pressed ? Theme.accentStrongColor
                               : blockerDownloadButton.hovered ? Theme.accentColor : Theme.hoverBackgroundColor
                        border.width: 1
                        border.color: blockerDownloadButton.hovered || blockerDownloadButton.pressed
                                      ? Theme.accentColor : Theme.dividerColor
                        Behavior on color { ColorAnimation { duration: 120 } }
                    }
                    contentItem: Text {
                        text: blockerDownloadButton.text
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        font.pixelSize: Theme.bodyFontSize
                        font.weight: Theme.emphasisFontWeight
                        color: blockerDownloadButton.hovered || blockerDownloadButton.pressed
                               ? mainWindow.onAccentColor : Theme.accentColor
                        Behavior on color { ColorAnimation { duration: 120 } }
                    }
                    onClicked: {
                        if (mainWindow.versions.updateAvailable && mainWindow.versions.downloadUrl !== "")
                            appUpdateDialog.showUpdate()
                        else
                            Qt.openUrlExternally(versionBlocker.downloadUrl)
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
                FilledButton {
                    objectName: "blockerExitButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    text: Translations.t("ok")
                    onClicked: {
                        if (trayHandler.available)
                            trayHandler.exitApplication()
                        else
                            mainWindow.versions.exitApplication()
                    }
                }
            }
        }
    }

    Dialog {
        id: messageDialog
        objectName: "messageDialog"
        property string messageTitle: Translations.t("notice")
        property string messageText: ""
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(mainWindow.width - 36, 340)
        padding: 0
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: DialogCard {}
        header: null
        footer: null

        contentItem: ColumnLayout {
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 12
                Layout.topMargin: 16
                Layout.bottomMargin: 14
                spacing: 10
                Text {
                    objectName: "messageTitle"
                    Layout.fillWidth: true
                    text: messageDialog.messageTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.textColor
                    font.pixelSize: Theme.emphasisFontSize
                    font.weight: Theme.emphasisFontWeight
                }
                IconButton {
                    objectName: "messageCloseButton"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    Accessible.name: Translations.t("cancel")
                    onClicked: messageDialog.close()
                }
            }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.dividerColor }
            Text {
                objectName: "messageText"
                Layout.fillWidth: true
                Layout.margins: 20
                Layout.topMargin: 18
                Layout.bottomMargin: 18
                text: messageDialog.messageText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.mutedTextColor
                font.pixelSize: Theme.bodyFontSize
                lineHeight: 1.25
            }
            FilledButton {
                objectName: "messageOkButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 18
                text: Translations.t("ok")
                onClicked: messageDialog.close()
            }
        }
    }

    Dialog {
        id: announcementDialog
        objectName: "announcementDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(mainWindow.width - 36, 360)
        height: Math.min(mainWindow.height * 0.8, announcementColumn.implicitHeight)
        padding: 0
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: DialogCard {}
        header: null
        footer: null

        contentItem: ColumnLayout {
            id: announcementColumn
            spacing: 0
            RowLayout {
                id: announcementHeader
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 12
                Layout.topMargin: 16
                Layout.bottomMargin: 14
                spacing: 10
                Text {
                    objectName: "announcementTitle"
                    Layout.fillWidth: true
                    text: mainWindow.announcementTitle(mainWindow.activeAnnouncement, Translations.t("notice"))
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.textColor
                    font.pixelSize: Theme.emphasisFontSize
                    font.weight: Theme.emphasisFontWeight
                }
                IconButton {
                    objectName: "announcementCloseButton"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    Accessible.name: Translations.t("cancel")
                    onClicked: announcementDialog.close()
                }
            }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.dividerColor }
            Flickable {
                id: announcementScroll
                objectName: "announcementScroll"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(Math.max(96, mainWindow.height * 0.8 - announcementHeader.height - 16 - 14 - 1),
                                                 contentHeight)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                contentWidth: width
                contentHeight: announcementText.height + 52

                Text {
                    id: announcementText
                    objectName: "announcementText"
                    x: 20
                    y: 18
                    width: announcementScroll.width - 40
                    // Bodies come from the backend as markup; they are shown as plain text only.
                    text: mainWindow.plainTextFromMarkup(mainWindow.activeAnnouncement
                                                         ? mainWindow.activeAnnouncement.content : "")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.mutedTextColor
                    font.pixelSize: Theme.bodyFontSize
                    lineHeight: 1.25
                }
            }
        }
    }

    AppUpdateDialog {
        id: appUpdateDialog
        objectName: "appUpdateDialog"
        parent: mainWindow.contentItem
        onClosed: mainWindow.maybeOpenAnnouncementDialog()
    }

    Popup {
        id: closeChoiceOverlay
        objectName: "closeChoiceOverlay"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: mainWindow.width
        height: mainWindow.height
        z: 100000
        focus: true
        modal: true
        padding: 0
        closePolicy: Popup.NoAutoClose

        background: Rectangle {
            color: Theme.appBackgroundColor
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                preventStealing: true
            }
        }

        contentItem: Item {
            DialogCard {
                anchors.centerIn: parent
                width: Math.min(mainWindow.width - 36, 344)
                height: closeColumn.implicitHeight + 36

                ColumnLayout {
                    id: closeColumn
                    anchors.fill: parent
                    anchors.margins: 18
                    spacing: 14

                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(36, closeTitle.implicitHeight)
                        Text {
                            id: closeTitle
                            anchors.centerIn: parent
                            width: parent.width - 80
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                            text: Translations.t("close_behavior")
                            color: Theme.textColor
                            font.pixelSize: Theme.emphasisFontSize
                            font.weight: Theme.emphasisFontWeight
                        }
                        IconButton {
                            objectName: "closeChoiceDismissButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: 36
                            height: 36
                            Accessible.name: Translations.t("cancel")
                            onClicked: mainWindow.dismissCloseChoiceOverlay()
                        }
                    }
                    CloseOption {
                        id: minimizeToTrayOption
                        objectName: "minimizeToTrayOption"
                        text: Translations.t("minimize_to_tray")
                        selected: mainWindow.selectedCloseBehavior === "tray"
                        onClicked: mainWindow.selectedCloseBehavior = "tray"
                    }
                    CloseOption {
                        id: exitAppOption
                        objectName: "exitAppOption"
                        text: Translations.t("exit_application")
                        selected: mainWindow.selectedCloseBehavior === "exit"
                        onClicked: mainWindow.selectedCloseBehavior = "exit"
                    }
                    CheckBox {
                        id: rememberCloseChoice
                        objectName: "rememberCloseChoice"
                        Layout.fillWidth: true
                        Layout.topMargin: 2
                        checked: false
                        text: Translations.t("remember_close_choice")
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: text
                        indicator: Rectangle {
                            x: 18
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            radius: 5
                            color: rememberCloseChoice.checked ? Theme.accentColor : Theme.contentBackgroundColor
                            border.width: 1
                            border.color: rememberCloseChoice.checked ? Theme.accentColor : Theme.dividerColor
                            AppIcon {
                                anchors.centerIn: parent
                                implicitWidth: 14
                                implicitHeight: 14
                                visible: rememberCloseChoice.checked
                                source: "qrc:/icons/check.svg"
                                tint: mainWindow.onAccentColor
                            }
                        }
                        contentItem: Text {
                            leftPadding: 18 + 20 + 22 - rememberCloseChoice.leftPadding
                            text: rememberCloseChoice.text
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            verticalAlignment: Text.AlignVCenter
                            color: Theme.mutedTextColor
                            font.pixelSize: Theme.bodyFontSize
                        }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                    FilledButton {
                        id: closeChoiceOkButton
                        objectName: "closeChoiceOkButton"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        text: Translations.t("ok")
                        onClicked: mainWindow.applyCloseChoice()
                    }
                }
            }
        }
    }
}
