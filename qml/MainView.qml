import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "controls/values.js" as Values

// The content shell: a header, one of seven sections or one of the three sign-in pages,
// and the side menu sliding in over them. The session, subscription and connection upkeep
// behind the pages is `upkeep` (shell/ShellUpkeep.qml); its members stay reachable here.
Rectangle {
    id: mainView
    objectName: "mainView"

    readonly property bool isMobile: Values.isMobile()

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

    readonly property alias connectedSubscriptionRefreshMs: upkeep.connectedSubscriptionRefreshMs
    readonly property alias idleSubscriptionRefreshMs: upkeep.idleSubscriptionRefreshMs
    property alias lastConnectionHealthIssue: upkeep.lastConnectionHealthIssue
    property alias logoutPending: upkeep.logoutPending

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

    // The content panel covers all of it: a fill here would only be drawn over again, under the
    // panel, with every frame.
    color: "transparent"
    readonly property bool windowClearsToPanelColor: Qt.colorEqual(contentPanelColor, Window.window ? Window.window.color : "transparent")

    function pageHas(page, member) {
        return page !== null && page !== undefined && (member in page)
    }

    function callPage(page, method) {
        if (pageHas(page, method) && typeof page[method] === "function")
            page[method]()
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
        upkeep.handleMenuOpened()
    }

    function hideMenuPage() {
        showingMenu = false
    }

    function selectMenuSection(sectionIndex) {
        if (requiresLogin(sectionIndex) && !auth.isLoggedIn)
            return
        // The focus leaves the menu for the chosen page's heading, not for the menu button.
        headingFocusPending = true
        hideMenuPage()
        // The menu starts sliding out now; the section follows on the next turn.
        Qt.callLater(function () {
            mainView.currentSection = sectionIndex
            mainView.clearAuthPage()
            mainView.focusPageHeading()
        })
    }

    // Focus after a page change

    // Set while a chosen section is on its way in: the closing menu then leaves the focus to it.
    property bool headingFocusPending: false

    // The shown page's heading takes the focus, so a screen reader says the page's name even
    // where the page has nothing to Tab to; Tab goes on from it into the page.
    function focusPageHeading() {
        headingFocusPending = false
        for (let index = 0; index < headerTitles.count; ++index) {
            const title = headerTitles.itemAt(index)
            if (title && title.visible) {
                title.forceActiveFocus(Qt.OtherFocusReason)
                return
            }
        }
    }

    // The first control of the shown page, or null where it has none.
    function firstPageControl() {
        const page = pageStack.children[pageStack.currentIndex]
        const first = page ? page.nextItemInFocusChain(true) : null
        return first && Values.isInside(first, page) ? first : null
    }

    // The first control of the shown page takes the focus, or its heading where it has none.
    function focusFirstPageControl() {
        const first = firstPageControl()
        if (first)
            first.forceActiveFocus(Qt.OtherFocusReason)
        else
            focusPageHeading()
    }

    // Leaving the sign-in pages signed in: the focus was on a control of a page now hidden (or
    // on none); it moves to the home page's first control.
    function focusHomeAfterSignIn() {
        Qt.callLater(function () {
            if (!mainView.showingAuthPage && !mainView.showingMenu)
                mainView.focusFirstPageControl()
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

    // Session, subscription and connection upkeep

    function refreshSubscriptionSnapshot() { upkeep.refreshSubscriptionSnapshot() }
    function refreshSubscriptionSnapshotInBackground() { upkeep.refreshSubscriptionSnapshotInBackground() }
    function subscriptionByIdentity(subscriptionUrl, subscriptionId) {
        return upkeep.subscriptionByIdentity(subscriptionUrl, subscriptionId)
    }
    function ensureConnectedExpiryScheduled() { upkeep.ensureConnectedExpiryScheduled() }
    function scheduleConnectedSubscriptionExpiryCheck() { upkeep.scheduleConnectedSubscriptionExpiryCheck() }
    function checkConnectedSubscriptionHealth() { upkeep.checkConnectedSubscriptionHealth() }
    function handleApplicationActivated() { upkeep.handleApplicationActivated() }
    function isSubscriptionAuthFailure(error) { return upkeep.isSubscriptionAuthFailure(error) }
    function handleSubscriptionFetchFailure(error) { upkeep.handleSubscriptionFetchFailure(error) }
    function showSubscriptionIssueMessage(title, message) { upkeep.showSubscriptionIssueMessage(title, message) }
    function showServiceConnectionFailure(error) { upkeep.showServiceConnectionFailure(error) }
    function uploadLogsFailureMessage(reason, retryAfterSeconds) {
        return upkeep.uploadLogsFailureMessage(reason, retryAfterSeconds)
    }
    function requestLogout() { upkeep.requestLogout() }
    function completePendingLogoutIfDisconnected() { upkeep.completePendingLogoutIfDisconnected() }

    Component.onCompleted: Qt.callLater(mainView.ensureCurrentSectionLoaded)

    // The keyboard focus follows the menu: into it when it opens, back to the menu button
    // when it closes with the focus inside.
    onShowingMenuChanged: {
        if (showingMenu) {
            // Next turn, once the menu is enabled.
            Qt.callLater(function () {
                if (!mainView.showingMenu)
                    return
                Values.focusFirstControl(menuPage)
            })
        } else if (!headingFocusPending && Values.isInside(Window.activeFocusItem, menuOverlay)) {
            menuButton.forceActiveFocus()
        }
    }

    // The payment overlay hands the focus back to the control that opened it; where that has
    // gone with the checkout, the store's heading takes it in place of the menu button.
    onMenuBlockedByPaymentChanged: {
        if (menuBlockedByPayment)
            return
        Qt.callLater(function () {
            Qt.callLater(function () {
                // The shell may have gone meanwhile.
                if (!mainView)
                    return
                const focused = Window.activeFocusItem
                if (mainView.sectionPageActive(Sections.store)
                        && (!focused || focused === menuButton || !focused.visible))
                    mainView.focusPageHeading()
            })
        })
    }

    ShellUpkeep {
        id: upkeep
        objectName: "shellUpkeep"
        onForegroundRefreshStarting: {
            if (mainView.subscriptionsPage)
                mainView.subscriptionsPage.suppressNextFetchFailure = true
        }
        onSubscriptionSwitchCancelRequested: {
            if (mainView.subscriptionsPage)
                mainView.subscriptionsPage.cancelPendingSubscriptionSwitch()
        }
        onMessageRequested: function (title, text) { mainView.showMessage(title, text) }
        onSignedIn: {
            if (mainView.showingAuthPage)
                mainView.focusHomeAfterSignIn()
            mainView.clearAuthPage()
            mainView.hideMenuPage()
            Qt.callLater(mainView.ensureCurrentSectionLoaded)
        }
        onSignedOut: {
            mainView.currentSection = Sections.home
            mainView.hideMenuPage()
            mainView.showLoginPage()
        }
    }

    Connections {
        target: auth
        function onLoginSucceeded() {
            if (mainView.showingAuthPage)
                mainView.focusHomeAfterSignIn()
            mainView.currentSection = Sections.home
            mainView.clearAuthPage()
            mainView.hideMenuPage()
            Qt.callLater(mainView.ensureCurrentSectionLoaded)
        }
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
        // Where the window is cleared to the same colour, the clear draws the panel.
        color: mainView.windowClearsToPanelColor ? "transparent" : mainView.contentPanelColor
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
                        id: headerTitles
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
                        delegate: StaticText {
                            required property var modelData
                            objectName: "headerTitle_" + modelData.key
                            heading: true
                            anchors.fill: parent
                            // Not a Tab stop itself: Tab goes on from it into the page.
                            Keys.onTabPressed: function (event) {
                                const first = mainView.firstPageControl()
                                if (first)
                                    first.forceActiveFocus(Qt.TabFocusReason)
                                else
                                    event.accepted = false
                            }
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
            // no focus and no input. It is also fully transparent, so the scene graph skips it:
            // its texts, logo and icons are not drawn, and their glyphs, textures and shader
            // variants are not made, until it first opens.
            enabled: mainView.showingMenu || openFraction > 0
            opacity: enabled ? 1 : 0
            Keys.onEscapePressed: mainView.hideMenuPage()
            // The menu as one named panel on the accessibility bus, its entries inside it.
            Accessible.role: Accessible.Pane
            Accessible.name: Translations.t("menu")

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
