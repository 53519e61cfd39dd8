import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// The side menu: draws what its three inputs say and reports every action as a signal;
// the host does the navigating.
Item {
    id: menuPage
    objectName: "menuPage"

    readonly property bool isMobile: Values.isMobile()

    property bool isLoggedIn: false
    property string userEmail: ""
    property int currentSection: 0
    property var currentSubscription: ({})
    readonly property int avatarSize: 56

    readonly property bool isDarkMode: Theme.darkMode
    readonly property int bodyFontSize: Theme.bodyFontSize
    readonly property int emphasisFontSize: Theme.emphasisFontSize
    readonly property int sectionFontSize: Theme.sectionFontSize
    readonly property int menuItemHeight: Theme.menuItemHeight
    readonly property color activeBackgroundColor: Theme.activeBackgroundColor
    readonly property color hoverBackgroundColor: Theme.hoverBackgroundColor

    // Shown in this order, which is not the order of the section numbers.
    readonly property var sectionEntries: [
        { entryId: "connectButton", section: Sections.home, icon: "qrc:/icons/connect.svg", titleKey: "connect", needsSignIn: false },
        { entryId: "storeButton", section: Sections.store, icon: "qrc:/icons/store.svg", titleKey: "store", needsSignIn: true },
        { entryId: "ticketButton", section: Sections.support, icon: "qrc:/icons/ticket.svg", titleKey: "tickets", needsSignIn: false },
        { entryId: "officialSiteButton", section: Sections.website, icon: "qrc:/icons/external-link.svg", titleKey: "official_site_nav", needsSignIn: false },
        { entryId: "announcementButton", section: Sections.announcements, icon: "qrc:/icons/announcement.svg", titleKey: "announcement", needsSignIn: true },
        { entryId: "rewardButton", section: Sections.rewards, icon: "qrc:/icons/reward.svg", titleKey: "rewards", needsSignIn: false },
        { entryId: "settingsButton", section: Sections.settings, icon: "qrc:/icons/settings.svg", titleKey: "settings", needsSignIn: false }
    ]

    signal sectionSelected(int index)
    signal loginRequested()
    signal logoutRequested()
    signal closeRequested()
    signal aboutRequested()

    function menuItemBackground(isActive, isHovered, isDown) {
        if (isActive)
            return activeBackgroundColor
        if (isDown || isHovered)
            return hoverBackgroundColor
        return "transparent"
    }

    function menuItemTitleColor(isActive) {
        return isActive ? Theme.accentColor : Theme.textColor
    }

    function menuItemIconColor(isActive) {
        return isActive ? Theme.accentColor : Theme.iconColor
    }

    function disabledMenuItemBackground() {
        return "transparent"
    }

    function disabledMenuItemTitleColor() {
        return Theme.subtleTextColor
    }

    function disabledMenuItemIconColor() {
        return Theme.iconDisabledColor
    }

    function syncCurrentSubscription() {
        currentSubscription = subscribeHandler.subscriptionCount > 0 ? subscribeHandler.getSubscription(0) : ({})
    }

    // Hands the card its inputs; it takes those it has. Written from change handlers, so a
    // card that lacks one (or is not there yet) costs no warning.
    function applyCardInputs() {
        const card = trafficSummaryCardSlot.item
        if (!card)
            return
        const inputs = {
            subscriptionData: currentSubscription,
            isLoggedIn: isLoggedIn,
            emptyActionEnabled: true,
            showResetActionWithoutTraffic: true,
            showResetScheduleWithoutTraffic: false
        }
        for (const name in inputs) {
            if (name in card)
                card[name] = inputs[name]
        }
    }

    onCurrentSubscriptionChanged: applyCardInputs()
    onIsLoggedInChanged: applyCardInputs()
    Component.onCompleted: syncCurrentSubscription()

    Connections {
        target: subscribeHandler
        function onSubscriptionsChanged() { menuPage.syncCurrentSubscription() }
    }

    Flickable {
        id: menuFlickable
        objectName: "menuFlickable"
        anchors.fill: parent
        clip: true
        contentWidth: width
        // Always a pixel taller than the view, so the panel can be dragged and springs back.
        contentHeight: Math.max(height + 1, menuColumn.height)
        boundsBehavior: Flickable.DragOverBounds

        ColumnLayout {
            id: menuColumn
            objectName: "menuColumn"
            width: menuFlickable.width
            height: Math.max(menuFlickable.height, implicitHeight)
            spacing: 18

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                IconButton {
                    id: closeButton
                    objectName: "closeButton"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    iconSize: 22
                    iconTint: menuPage.menuItemIconColor(false)
                    accessibleName: Translations.t("close")
                    onClicked: menuPage.closeRequested()
                }

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: logo.height
                    Layout.alignment: Qt.AlignVCenter

                    Image {
                        id: logo
                        objectName: "menuLogo"
                        anchors.centerIn: parent
                        width: 124
                        height: width * 598 / 1851
                        source: "qrc:/branding/logo.svg"
                        sourceSize.width: width * 2
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        mipmap: true
                        opacity: menuPage.isDarkMode ? 0.96 : 0.9
                    }
                }

                // Balances the close button so the logo stays centred.
                Item {
                    Layout.preferredWidth: closeButton.Layout.preferredWidth
                    Layout.preferredHeight: closeButton.Layout.preferredHeight
                }
            }

            Rectangle {
                id: profileLoginTarget
                objectName: "profileLoginTarget"
                Layout.fillWidth: true
                Layout.topMargin: 6
                implicitHeight: menuPage.avatarSize
                radius: Theme.menuItemRadius
                color: menuPage.isLoggedIn ? "transparent"
                       : profileLoginArea.pressed ? Theme.activeBackgroundColor
                       : profileLoginArea.containsMouse ? Theme.hoverBackgroundColor : "transparent"
                Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }

                RowLayout {
                    anchors.fill: parent
                    spacing: 10

                    Rectangle {
                        id: defaultAvatar
                        objectName: "defaultAvatar"
                        Layout.preferredWidth: menuPage.avatarSize
                        Layout.preferredHeight: menuPage.avatarSize
                        Layout.alignment: Qt.AlignTop
                        radius: width / 2
                        color: Theme.activeBackgroundColor

                        AppIcon {
                            anchors.centerIn: parent
                            implicitWidth: 30
                            implicitHeight: 30
                            source: "qrc:/icons/user.svg"
                            tint: Theme.accentColor
                        }
                    }

                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(menuPage.avatarSize, profileSummaryRow.implicitHeight)
                        Layout.alignment: Qt.AlignVCenter

                        ColumnLayout {
                            id: profileSummaryRow
                            objectName: "profileSummaryRow"
                            width: parent.width
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 7

                            // The user row's pointer area reads this out as its name.
                            Text {
                                objectName: "profileTitle"
                                Layout.fillWidth: true
                                text: menuPage.isLoggedIn ? menuPage.userEmail : Translations.t("please_login")
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: !menuPage.isLoggedIn && profileLoginArea.containsMouse ? Theme.accentColor : Theme.textColor
                                font.pixelSize: menuPage.isLoggedIn ? menuPage.emphasisFontSize : menuPage.bodyFontSize
                                font.weight: Theme.emphasisFontWeight
                                Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
                            }
                            StaticText {
                                objectName: "profileHint"
                                Layout.fillWidth: true
                                visible: !menuPage.isLoggedIn
                                text: Translations.t("click_to_login")
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                color: Theme.mutedTextColor
                                font.pixelSize: menuPage.bodyFontSize - 1
                            }
                        }
                    }
                }

                PressArea {
                    id: profileLoginArea
                    objectName: "profileLoginArea"
                    anchors.fill: parent
                    enabled: !menuPage.isLoggedIn
                    hoverEnabled: enabled
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    // Signed in, the row only shows who is signed in.
                    Accessible.role: menuPage.isLoggedIn ? Accessible.StaticText : Accessible.Button
                    Accessible.name: menuPage.isLoggedIn ? menuPage.userEmail : Translations.t("please_login")
                    onActivated: {
                        menuPage.loginRequested()
                        menuPage.closeRequested()
                    }
                }
                FocusRing {
                    control: profileLoginArea
                    cornerRadius: profileLoginTarget.radius
                }
            }

            // The summary card of the first subscription (SubscriptionSummaryCard) goes in
            // this slot; it takes no room until it is there.
            Loader {
                id: trafficSummaryCardSlot
                objectName: "trafficSummaryCardSlot"
                sourceComponent: SubscriptionSummaryCard {}
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: menuPage.isLoggedIn && item !== null
                onItemChanged: menuPage.applyCardInputs()
            }

            Rectangle {
                objectName: "menuDivider"
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.dividerColor
            }

            ColumnLayout {
                objectName: "menuEntries"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 4

                Repeater {
                    model: menuPage.sectionEntries
                    delegate: MenuEntry {
                        id: entry
                        required property var modelData
                        readonly property bool locked: modelData.needsSignIn && !menuPage.isLoggedIn
                        // A locked entry keeps its disabled look even for the current section.
                        current: !locked && modelData.section === menuPage.currentSection
                        pageEntry: true

                        objectName: modelData.entryId
                        enabled: !locked
                        text: Translations.t(modelData.titleKey)
                        iconSource: modelData.icon
                        backgroundColor: locked ? menuPage.disabledMenuItemBackground()
                                                : menuPage.menuItemBackground(current, entry.hovered, entry.down)
                        iconTint: locked ? menuPage.disabledMenuItemIconColor() : menuPage.menuItemIconColor(current)
                        titleColor: locked ? menuPage.disabledMenuItemTitleColor() : menuPage.menuItemTitleColor(current)
                        titleWeight: current ? Theme.emphasisFontWeight : Theme.bodyFontWeight
                        showLock: locked
                        onClicked: {
                            menuPage.sectionSelected(modelData.section)
                            menuPage.closeRequested()
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 12
                }

                ColumnLayout {
                    objectName: "menuBottomGroup"
                    Layout.fillWidth: true
                    spacing: 4

                    MenuEntry {
                        id: logoutButton
                        objectName: "logoutButton"
                        text: Translations.t(menuPage.isLoggedIn ? "logout" : "click_to_login")
                        iconSource: "qrc:/icons/logout.svg"
                        backgroundColor: menuPage.menuItemBackground(false, logoutButton.hovered, logoutButton.down)
                        iconTint: menuPage.menuItemIconColor(false)
                        titleColor: menuPage.menuItemTitleColor(false)
                        onClicked: {
                            if (menuPage.isLoggedIn)
                                menuPage.logoutRequested()
                            else
                                menuPage.loginRequested()
                            menuPage.closeRequested()
                        }
                    }

                    // The version: its pointer area reads it out as its name and says that it opens About.
                    Text {
                        id: versionLabel
                        objectName: "versionLabel"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        text: "v" + (appInfo ? appInfo.version : "")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.metaFontSize
                        color: versionTap.containsMouse ? Theme.accentColor : Theme.mutedTextColor

                        PressArea {
                            id: versionTap
                            objectName: "versionTap"
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            Accessible.role: Accessible.Button
                            Accessible.name: versionLabel.text
                            Accessible.description: Translations.t("opens_about_description")
                            onActivated: menuPage.aboutRequested()
                        }
                        FocusRing {
                            control: versionTap
                            cornerRadius: 4
                        }
                    }
                }
            }
        }
    }

    // The card's signals, taken up once the card is in its slot.
    Connections {
        target: trafficSummaryCardSlot.item
        ignoreUnknownSignals: true
        // Resetting traffic and the card of an account without a plan both lead to the store.
        function onResetTrafficRequested() {
            menuPage.sectionSelected(Sections.store)
            menuPage.closeRequested()
        }
        function onEmptyActionRequested() {
            menuPage.sectionSelected(Sections.store)
            menuPage.closeRequested()
        }
    }

    // One row of the menu: icon, title and, for a locked entry, a lock.
    component MenuEntry: Button {
        id: menuEntry
        property string iconSource: ""
        property color backgroundColor: "transparent"
        property color iconTint: Theme.iconColor
        property color titleColor: Theme.textColor
        property int titleWeight: Theme.bodyFontWeight
        property bool showLock: false
        // A page's entry (the sign-in and sign-out entry is none). The page entries are one group
        // of radio buttons on the accessibility bus, the entry of the page shown checked (a
        // screen reader speaks a radio button's checked state as the focus reaches it, never a
        // push button's selected one).
        property bool pageEntry: false
        property bool current: false

        Layout.fillWidth: true
        Layout.preferredHeight: Theme.menuItemHeight
        leftPadding: 14
        rightPadding: 14
        hoverEnabled: enabled
        Accessible.role: Accessible.Button
        Accessible.name: text
        AccessibleFace {
            target: menuEntry
            role: menuEntry.pageEntry ? Accessible.RadioButton : Accessible.NoRole
            checked: menuEntry.current
        }

        Keys.onReturnPressed: menuEntry.clicked()
        Keys.onEnterPressed: menuEntry.clicked()

        background: Rectangle {
            radius: 14
            color: menuEntry.backgroundColor
            Behavior on color { ColorAnimation { duration: 120 } }
            FocusRing { control: menuEntry; cornerRadius: 14; anchors.margins: 0 }
        }
        contentItem: RowLayout {
            spacing: 14
            AppIcon {
                Layout.alignment: Qt.AlignVCenter
                source: menuEntry.iconSource
                tint: menuEntry.iconTint
            }
            // The entry's label: the entry reads it out as its name.
            Text {
                Layout.fillWidth: true
                text: menuEntry.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                color: menuEntry.titleColor
                font.pixelSize: Theme.sectionFontSize
                font.weight: menuEntry.titleWeight
            }
            AppIcon {
                objectName: "lockIcon"
                Layout.alignment: Qt.AlignVCenter
                visible: menuEntry.showLock
                implicitWidth: 16
                implicitHeight: 16
                source: "qrc:/icons/lock.svg"
                tint: Theme.iconDisabledColor
            }
        }
        HoverHandler {
            enabled: menuEntry.enabled
            cursorShape: Qt.PointingHandCursor
        }
    }
}
