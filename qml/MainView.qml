import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The content shell: a header, one of seven sections or one of the three sign-in pages,
// and the side menu sliding in over them. It also keeps the subscription list fresh while
// signed in, reports connection and subscription problems once each, and signs out only
// once the VPN connection is down.
Rectangle {
    id: mainView
    objectName: "mainView"

    readonly property bool isMobile: Qt.platform.os === "android" || Qt.platform.os === "ios"

    readonly property color shellBackgroundColor: Theme.appBackgroundColor
    readonly property color contentPanelColor: Theme.contentBackgroundColor

    property int currentSection: 0
    // When true (the root window sets it), a page is made when its section is first shown
    // and kept from then on; otherwise every page is made with the shell.
    property bool createPagesWhenShown: false
    property string authPage: ""
    property string resetPasswordMode: "email"
    property bool showingMenu: false
    readonly property bool showingAuthPage: authPage !== ""
    readonly property bool menuBlockedByPayment: currentSection === Sections.store && storePage !== null
                                                 && storePage.paymentOverlayOpen === true
    readonly property bool canShowStartupAnnouncement: !menuBlockedByPayment
    readonly property bool vpnRecoveryVisible: service.connectionCleanupRequired
        || (showingAuthPage && !auth.isLoggedIn && (service.isConnected || service.connectionTransitionActive))

    readonly property int connectedSubscriptionRefreshMs: 60000
    readonly property int idleSubscriptionRefreshMs: 300000
    property string lastConnectionHealthIssue: ""
    property bool logoutPending: false

    // The hosted pages. Each slot holds an empty page until its page exists; the shell
    // reaches a page only through its slot and checks for every member it uses.
    readonly property Item subscriptionsPage: subscriptionsPageSlot.item
    readonly property Item storePage: storePageSlot.item
    readonly property Item ticketPage: ticketPageSlot.item
    readonly property Item rewardPage: rewardPageSlot.item
    readonly property Item settingsPage: settingsPageSlot.item
    readonly property Item announcementPage: announcementPageSlot.item
    readonly property Item websitePage: websitePageSlot.item
    readonly property Item loginView: loginViewSlot.item
    readonly property Item registerView: registerViewSlot.item
    readonly property Item resetPasswordView: resetPasswordViewSlot.item

    signal showMessage(string title, string text)
    signal announcementSelected(var item)
    signal updateRequested()

    color: shellBackgroundColor

    function pageHas(page, member) {
        return page !== null && page !== undefined && (member in page)
    }

    function callPage(page, method) {
        if (pageHas(page, method) && typeof page[method] === "function")
            page[method]()
    }

    function setPageProperty(page, name, value) {
        if (pageHas(page, name))
            page[name] = value
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function sectionPageActive(sectionIndex) {
        return !showingAuthPage && !showingMenu && currentSection === sectionIndex
    }

    // Navigation

    function requiresLogin(sectionIndex) {
        return sectionIndex === Sections.store || sectionIndex === Sections.announcements
    }

    function showLoginPage() {
        authPage = "login"
        showingMenu = false
    }

    function showRegisterPage() {
        authPage = "register"
        showingMenu = false
    }

    function showResetPasswordPage(mode) {
        resetPasswordMode = mode === "phone" ? "phone" : "email"
        authPage = "reset"
        showingMenu = false
    }

    function clearAuthPage() {
        authPage = ""
    }

    function showMenuPage() {
        showingMenu = true
        if (service.isConnected)
            refreshSubscriptionSnapshotInBackground()
        else
            refreshSubscriptionSnapshot()
        if (auth.isLoggedIn && !auth.isInitializing)
            automaticSubscriptionRefreshTimer.restart()
    }

    function hideMenuPage() {
        showingMenu = false
    }

    function selectMenuSection(sectionIndex) {
        if (requiresLogin(sectionIndex) && !auth.isLoggedIn)
            return
        hideMenuPage()
        // The menu starts sliding out now; the section follows on the next turn.
        Qt.callLater(function () {
            mainView.currentSection = sectionIndex
            mainView.clearAuthPage()
        })
    }

    function ensureCurrentSectionLoaded() {
        if (!auth.isLoggedIn || showingAuthPage)
            return
        if (currentSection === Sections.home)
            callPage(subscriptionsPage, "ensureSubscriptionsLoaded")
        else if (currentSection === Sections.store)
            callPage(storePage, "ensureStoreDataLoaded")
        else if (currentSection === Sections.announcements)
            callPage(announcementPage, "ensureAnnouncementsLoaded")
    }

    function recoveryDisconnectReason() {
        if (service.connectionCleanupRequired)
            return "cleanup_retry"
        return service.isConnecting ? "user_cancel_start" : "user_disconnect"
    }

    // Subscription upkeep

    function refreshSubscriptionSnapshot() {
        if (!auth.isLoggedIn || auth.isInitializing || subscribeHandler.isLoading)
            return
        setPageProperty(subscriptionsPage, "suppressNextFetchFailure", true)
        subscribeHandler.fetchNodes()
    }

    function refreshSubscriptionSnapshotInBackground() {
        if (!auth.isLoggedIn || auth.isInitializing)
            return
        subscribeHandler.refreshNodesInBackground()
    }

    function subscriptionByIdentity(subscriptionUrl, subscriptionId) {
        const url = textOf(subscriptionUrl)
        const id = textOf(subscriptionId)
        if (url === "" && id === "")
            return ({})
        const count = subscribeHandler.subscriptionCount
        for (let index = 0; index < count; ++index) {
            const record = subscribeHandler.getSubscription(index)
            if (!record)
                continue
            if (id !== "" ? textOf(record.id_string) === id : textOf(record.url) === url)
                return record
        }
        return ({})
    }

    function ensureConnectedExpiryScheduled() {
        if (!service.isConnected || !subscribeHandler.hasFetchedNodes) {
            connectedSubscriptionExpiryTimer.stop()
            return
        }
        scheduleConnectedSubscriptionExpiryCheck()
    }

    function scheduleConnectedSubscriptionExpiryCheck() {
        connectedSubscriptionExpiryTimer.stop()
        if (!service.isConnected)
            return
        const record = subscriptionByIdentity(service.connectedSubscription, service.connectedSubscriptionIdString)
        const expireTime = Number(record.expire_time) || 0
        if (expireTime <= 0)
            return
        const delay = Math.max(1000, expireTime - Date.now() + 1000)
        // The timer's interval is an int; a later expiry is re-armed when this one fires.
        connectedSubscriptionExpiryTimer.interval = Math.min(delay, 2147483647)
        connectedSubscriptionExpiryTimer.restart()
    }

    function checkConnectedSubscriptionHealth() {
        if (!service.isConnected) {
            lastConnectionHealthIssue = ""
            return
        }
        const issue = textOf(subscribeHandler.connectionUsabilityIssueForSubscriptionIdString(
                                 textOf(service.connectedSubscription), textOf(service.connectedSubscriptionIdString)))
        if (issue === "") {
            lastConnectionHealthIssue = ""
            return
        }
        if (issue === lastConnectionHealthIssue)
            return
        lastConnectionHealthIssue = issue
        showServiceConnectionFailure(issue)
    }

    function handleApplicationActivated() {
        if (!auth.isLoggedIn || auth.isInitializing)
            return
        if (service.isConnected)
            ensureConnectedExpiryScheduled()
        refreshSubscriptionSnapshotInBackground()
    }

    function isSubscriptionAuthFailure(error) {
        const key = Translations.errorKey(error)
        return key === "error_auth_expired" || key === "error_auth_required"
    }

    function handleSubscriptionFetchFailure(error) {
        if (!service.isConnected)
            return
        if (isSubscriptionAuthFailure(error))
            showSubscriptionIssueMessage(Translations.t("subscription_check_failed_title"),
                                         Translations.t("subscription_check_failed_message"))
    }

    function showSubscriptionIssueMessage(title, message) {
        mainView.showMessage(title, message)
    }

    function showServiceConnectionFailure(error) {
        const codes = {
            "Failed to stop VPN": ["service_disconnect_failed", "vpn_disconnect_failed"],
            "subscription_expired": ["", "subscription_expired"],
            "no_remaining_traffic": ["", "no_remaining_traffic"],
            "subscription_unavailable": ["", "subscription_unavailable"],
            "subscription_verify_failed": ["", "subscription_verify_failed"]
        }
        const text = textOf(error)
        // An engine or start failure keeps its raw text in the logs; the user sees the generic message.
        const row = Object.prototype.hasOwnProperty.call(codes, text) ? codes[text]
                                                                      : ["service_connection_failed", "vpn_connection_failed"]
        if (row[0] !== "")
            service.recordConnectionFailurePopup("main_view", row[0])
        mainView.showMessage(Translations.t(row[1] + "_title"), Translations.t(row[1] + "_message"))
    }

    function uploadLogsFailureMessage(reason, retryAfterSeconds) {
        if (reason === "rate_limited") {
            const minutes = Math.max(1, Math.ceil((Number(retryAfterSeconds) || 0) / 60))
            return Translations.format(Translations.t("upload_logs_cooldown"), minutes)
        }
        if (reason === "not_logged_in")
            return Translations.t("upload_logs_not_logged_in")
        if (reason === "no_logs")
            return Translations.t("upload_logs_no_logs")
        return Translations.t("upload_logs_failed")
    }

    // Sign-out

    function requestLogout() {
        if (logoutPending)
            return
        callPage(subscriptionsPage, "cancelPendingSubscriptionSwitch")
        if (!service.isConnected && !service.connectionTransitionActive && !service.connectionCleanupRequired) {
            auth.logout()
            return
        }
        // Set before the call: the controller may finish the disconnect inside it.
        logoutPending = true
        service.forceDisconnect("logout")
        Qt.callLater(mainView.completePendingLogoutIfDisconnected)
    }

    function completePendingLogoutIfDisconnected() {
        if (!logoutPending || service.connectionTransitionActive)
            return
        if (service.isConnected || service.connectionCleanupRequired) {
            // The tunnel is up or its state unknown: stay signed in so it can be stopped again.
            logoutPending = false
            return
        }
        logoutPending = false
        auth.logout()
    }

    function handleSignedInChanged() {
        if (auth.isLoggedIn) {
            clearAuthPage()
            hideMenuPage()
            Qt.callLater(mainView.ensureCurrentSectionLoaded)
            automaticSubscriptionRefreshTimer.restart()
            return
        }
        callPage(subscriptionsPage, "cancelPendingSubscriptionSwitch")
        logoutPending = false
        currentSection = Sections.home
        hideMenuPage()
        showLoginPage()
        automaticSubscriptionRefreshTimer.stop()
        connectedSubscriptionExpiryTimer.stop()
        if (service.isConnected || service.connectionTransitionActive || service.connectionCleanupRequired)
            service.forceDisconnect("auth_lost")
    }

    function handleConnectedChanged() {
        if (logoutPending)
            Qt.callLater(mainView.completePendingLogoutIfDisconnected)
        if (auth.isLoggedIn && !auth.isInitializing)
            automaticSubscriptionRefreshTimer.restart()
        else
            automaticSubscriptionRefreshTimer.stop()
        if (service.isConnected) {
            ensureConnectedExpiryScheduled()
            refreshSubscriptionSnapshotInBackground()
            return
        }
        connectedSubscriptionExpiryTimer.stop()
        lastConnectionHealthIssue = ""
        if (!logoutPending)
            refreshSubscriptionSnapshot()
    }

    Component.onCompleted: Qt.callLater(mainView.ensureCurrentSectionLoaded)

    // The keyboard focus follows the menu: into it when it opens, back to the menu button
    // when it closes with the focus inside.
    onShowingMenuChanged: {
        if (showingMenu) {
            // Next turn, once the menu is enabled.
            Qt.callLater(function () {
                if (!mainView.showingMenu)
                    return
                menuPage.forceActiveFocus()
                const first = menuPage.nextItemInFocusChain(true)
                if (first)
                    first.forceActiveFocus()
            })
        } else {
            for (let focused = Window.activeFocusItem; focused; focused = focused.parent) {
                if (focused === menuOverlay) {
                    menuButton.forceActiveFocus()
                    break
                }
            }
        }
    }

    Connections {
        target: auth
        function onIsLoggedInChanged() { mainView.handleSignedInChanged() }
        function onLoginSucceeded() {
            mainView.currentSection = Sections.home
            mainView.clearAuthPage()
            mainView.hideMenuPage()
            Qt.callLater(mainView.ensureCurrentSectionLoaded)
        }
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                mainView.handleApplicationActivated()
        }
    }

    Connections {
        target: subscribeHandler
        function onFetchFailed(error) { mainView.handleSubscriptionFetchFailure(error) }
        function onConnectionValidationRefreshFailed(error) { mainView.handleSubscriptionFetchFailure(error) }
        function onConnectionValidationSnapshotUpdated() { mainView.checkConnectedSubscriptionHealth() }
        function onNodesFetched() {
            mainView.ensureConnectedExpiryScheduled()
            mainView.checkConnectedSubscriptionHealth()
        }
        function onSubscriptionsChanged() {
            mainView.scheduleConnectedSubscriptionExpiryCheck()
            mainView.checkConnectedSubscriptionHealth()
        }
    }

    Connections {
        target: service
        function onIsConnectedChanged() { mainView.handleConnectedChanged() }
        function onConnectionTransitionChanged() {
            if (mainView.logoutPending)
                Qt.callLater(mainView.completePendingLogoutIfDisconnected)
        }
        function onConnectionFailed(error) {
            if (error === "subscription_expired" || error === "no_remaining_traffic") {
                // The health check may have shown this code for the same fresh list already.
                const alreadyShown = mainView.lastConnectionHealthIssue === error
                mainView.lastConnectionHealthIssue = error
                if (alreadyShown)
                    return
            }
            mainView.showServiceConnectionFailure(error)
        }
        function onLogUploadSucceeded() {
            mainView.showMessage(Translations.t("upload_logs_title"), Translations.t("upload_logs_success"))
        }
        function onLogUploadFailed(reason, retryAfterSeconds) {
            mainView.showMessage(Translations.t("upload_logs_title"),
                                 mainView.uploadLogsFailureMessage(reason, retryAfterSeconds))
        }
    }

    Timer {
        id: automaticSubscriptionRefreshTimer
        objectName: "automaticSubscriptionRefreshTimer"
        interval: service.isConnected ? mainView.connectedSubscriptionRefreshMs : mainView.idleSubscriptionRefreshMs
        repeat: true
        running: auth.isLoggedIn && !auth.isInitializing
        onTriggered: mainView.refreshSubscriptionSnapshotInBackground()
    }

    Timer {
        id: connectedSubscriptionExpiryTimer
        objectName: "connectedSubscriptionExpiryTimer"
        repeat: false
        onTriggered: mainView.refreshSubscriptionSnapshotInBackground()
    }

    // Page wiring: the requests each page makes. What the pages are given is set on their slots.

    Connections {
        target: mainView.subscriptionsPage
        ignoreUnknownSignals: true
        function onShowMessage(title, text) { mainView.showMessage(title, text) }
        function onLoginRequested() { mainView.showLoginPage() }
        function onOpenStoreRequested() {
            mainView.currentSection = Sections.store
            mainView.clearAuthPage()
        }
    }
    Connections {
        target: mainView.rewardPage
        ignoreUnknownSignals: true
        function onLoginRequested() { mainView.showLoginPage() }
    }
    Connections {
        target: mainView.settingsPage
        ignoreUnknownSignals: true
        function onUploadLogsRequested() { service.uploadLogs() }
    }
    Connections {
        target: mainView.announcementPage
        ignoreUnknownSignals: true
        function onAnnouncementSelected(item) { mainView.announcementSelected(item) }
    }
    Connections {
        target: mainView.websitePage
        ignoreUnknownSignals: true
        function onUpdateRequested() { mainView.updateRequested() }
    }
    Connections {
        target: mainView.loginView
        ignoreUnknownSignals: true
        function onNavigateToRegister() { mainView.showRegisterPage() }
        function onNavigateToResetPassword(mode) { mainView.showResetPasswordPage(mode) }
    }
    Connections {
        target: mainView.registerView
        ignoreUnknownSignals: true
        function onNavigateToLogin() { mainView.showLoginPage() }
    }
    Connections {
        target: mainView.resetPasswordView
        ignoreUnknownSignals: true
        function onResetModeChangeRequested(mode) { mainView.resetPasswordMode = mode === "phone" ? "phone" : "email" }
        function onNavigateToLogin() { mainView.showLoginPage() }
    }

    Component {
        id: emptyPageComponent
        Item {}
    }

    Rectangle {
        id: contentPanel
        objectName: "contentPanel"
        anchors.fill: parent
        color: mainView.contentPanelColor
        clip: true

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            // Under the open menu the header and the page take no focus, so Tab stays in the menu.
            enabled: !menuOverlay.covering

            RowLayout {
                objectName: "headerRow"
                Layout.fillWidth: true
                spacing: 12

                IconButton {
                    id: menuButton
                    objectName: "menuButton"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    enabled: !mainView.menuBlockedByPayment
                    opacity: enabled ? 1.0 : 0.38
                    iconSource: "qrc:/icons/menu.svg"
                    iconSize: 22
                    accessibleName: Translations.t("menu")
                    onClicked: mainView.showMenuPage()
                }

                // The titles share one slot: a row layout does not always re-place items whose
                // visibility flips at the same time, which let a title slide under the menu button.
                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40

                    Repeater {
                        model: [
                            { key: "connect", section: Sections.home, auth: "" },
                            { key: "store", section: Sections.store, auth: "" },
                            { key: "tickets", section: Sections.support, auth: "" },
                            { key: "login", section: -1, auth: "login" },
                            { key: "create_account", section: -1, auth: "register" },
                            { key: "reset_password", section: -1, auth: "reset" },
                            { key: "rewards", section: Sections.rewards, auth: "" },
                            { key: "settings", section: Sections.settings, auth: "" },
                            { key: "announcement", section: Sections.announcements, auth: "" },
                            { key: "official_site_nav", section: Sections.website, auth: "" }
                        ]
                        delegate: Text {
                            required property var modelData
                            objectName: "headerTitle_" + modelData.key
                            anchors.fill: parent
                            visible: modelData.auth !== "" ? mainView.authPage === modelData.auth
                                                           : !mainView.showingAuthPage && mainView.currentSection === modelData.section
                            text: Translations.t(modelData.key)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 24
                            font.weight: Theme.emphasisFontWeight
                            color: Theme.textColor
                        }
                    }
                }

                OutlinedButton {
                    id: loggedOutDisconnectButton
                    objectName: "loggedOutDisconnectButton"
                    visible: mainView.vpnRecoveryVisible
                    enabled: !service.isDisconnecting
                    opacity: 1.0
                    text: Translations.t("disconnect")
                    labelColor: enabled ? Theme.dangerColor : Theme.subtleTextColor
                    onClicked: service.forceDisconnect(mainView.recoveryDisconnectReason())
                }
            }

            Rectangle {
                objectName: "headerDivider"
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                visible: mainView.showingAuthPage || (mainView.currentSection >= Sections.home && mainView.currentSection <= Sections.website)
                color: Theme.dividerColor
            }

            StackLayout {
                id: pageStack
                objectName: "pageStack"
                readonly property bool createWhenShown: mainView.createPagesWhenShown
                Layout.fillWidth: true
                Layout.fillHeight: true

                function markShown(index) {
                    const slot = children[index]
                    if (slot && "shownOnce" in slot)
                        slot.shownOnce = true
                }
                onCurrentIndexChanged: markShown(currentIndex)
                Component.onCompleted: {
                    for (let index = 0; index < children.length; ++index) {
                        // The sign-in views are small and made at once: one made only as it
                        // showed could miss the first click into its fields.
                        if (!createWhenShown || index === currentIndex || index >= Sections.login)
                            markShown(index)
                    }
                }
                currentIndex: mainView.authPage === "login" ? Sections.login
                            : mainView.authPage === "register" ? Sections.register
                            : mainView.authPage === "reset" ? Sections.resetPassword
                            : mainView.currentSection

                PageSlot {
                    id: subscriptionsPageSlot
                    objectName: "subscriptionsPageSlot"
                    sourceComponent: SubscriptionsPage {}
                    pageProperties: ({ active: mainView.sectionPageActive(0) })
                }
                PageSlot {
                    id: storePageSlot
                    objectName: "storePageSlot"
                    sourceComponent: StorePage {}
                    pageProperties: ({ active: mainView.sectionPageActive(1), menuOpen: mainView.showingMenu })
                }
                PageSlot {
                    id: ticketPageSlot
                    objectName: "ticketPageSlot"
                    sourceComponent: TicketPage {}
                    pageProperties: ({ active: mainView.sectionPageActive(2) })
                }
                PageSlot {
                    id: rewardPageSlot
                    objectName: "rewardPageSlot"
                    sourceComponent: RewardPage {}
                    pageProperties: ({ active: mainView.sectionPageActive(3) })
                }
                PageSlot {
                    id: settingsPageSlot
                    objectName: "settingsPageSlot"
                    sourceComponent: SettingsPage {}
                    pageProperties: ({ active: mainView.sectionPageActive(4) })
                }
                PageSlot {
                    id: announcementPageSlot
                    objectName: "announcementPageSlot"
                    sourceComponent: AnnouncementPage {}
                    pageProperties: ({ active: mainView.sectionPageActive(5) })
                }
                PageSlot {
                    id: websitePageSlot
                    objectName: "websitePageSlot"
                    sourceComponent: WebsitePage {}
                    pageProperties: ({ active: mainView.sectionPageActive(6) })
                }
                PageSlot {
                    id: loginViewSlot
                    objectName: "loginViewSlot"
                    sourceComponent: LoginView {}
                }
                PageSlot {
                    id: registerViewSlot
                    objectName: "registerViewSlot"
                    sourceComponent: RegisterView {}
                    pageProperties: ({ active: mainView.authPage === "register" })
                }
                PageSlot {
                    id: resetPasswordViewSlot
                    objectName: "resetPasswordViewSlot"
                    sourceComponent: ResetPasswordView {}
                    pageProperties: ({ active: mainView.authPage === "reset", resetMode: mainView.resetPasswordMode })
                }
            }
        }

        Item {
            id: menuOverlay
            objectName: "menuOverlay"

            property bool initialized: false
            // 0 closed, 1 open. Sliding a fraction of the width keeps a closed menu out of
            // sight while the window is resized.
            property real openFraction: mainView.showingMenu ? 1 : 0
            readonly property bool covering: mainView.showingMenu && openFraction > 0.99

            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: parent.width
            x: -width * (1 - openFraction)
            // A closed menu is out of sight; it stays visible (it is only moved away) but takes
            // no focus and no input.
            enabled: mainView.showingMenu || openFraction > 0
            Keys.onEscapePressed: mainView.hideMenuPage()

            Behavior on openFraction {
                enabled: menuOverlay.initialized
                NumberAnimation { duration: 260; easing.type: Easing.OutCubic }
            }

            Component.onCompleted: Qt.callLater(function () { menuOverlay.initialized = true })

            Rectangle {
                anchors.fill: parent
                color: mainView.contentPanelColor
            }

            MouseArea {
                objectName: "menuInputShield"
                anchors.fill: parent
                enabled: mainView.showingMenu
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                preventStealing: true
            }

            MenuPage {
                id: menuPage
                objectName: "menuPage"
                anchors.fill: parent
                anchors.margins: 12
                isLoggedIn: auth.isLoggedIn
                userEmail: auth.userEmail
                currentSection: mainView.currentSection
                onSectionSelected: function (index) { mainView.selectMenuSection(index) }
                onLoginRequested: mainView.showLoginPage()
                onLogoutRequested: mainView.requestLogout()
                onCloseRequested: mainView.hideMenuPage()
                onAboutRequested: aboutDialog.open()
            }
        }
    }

    AboutDialog {
        id: aboutDialog
        objectName: "aboutDialog"
    }

    // One hosted page. `pageProperties` holds what the shell sets on the page, by name;
    // the page takes those it has. They are written from change handlers, not bindings,
    // so pages that lack a property (or have not landed yet) cost no warning.
    component PageSlot: Loader {
        id: pageSlot
        property var pageProperties: ({})
        // Set once the slot's section has been on screen; never cleared, so a page that was
        // made stays.
        property bool shownOnce: false
        active: shownOnce

        function applyPageProperties() {
            if (!item)
                return
            for (const name in pageProperties) {
                if (name in item)
                    item[name] = pageProperties[name]
            }
        }

        onItemChanged: applyPageProperties()
        onPagePropertiesChanged: applyPageProperties()
    }
}
