import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The home page without a subscription to show: the free-time entry, the empty summary card,
// the connect control (which still cancels or ends a connection) with the status, and the
// sign-in or purchase entry.
Flickable {
    id: emptyState
    objectName: "emptyStateFlickable"

    // Inputs
    property bool active: false
    property bool claimFreeInProgress: false
    // The account's state is not known yet (session restore, first list): no plan or
    // sign-in claim is shown, and the sign-in / purchase entry waits.
    property bool accountPending: false
    // The list could not be fetched: the status says so, the entry below it retries, and
    // neither the free-time entry nor any no-plan text shows.
    property bool accountUnknown: false
    property bool transitionInProgress: false
    property int heroPanelHeight: 300
    property int summaryToHeroSpacing: 16
    property int summaryMinimumHeight: 140
    property color accentSoftColor: "transparent"
    property color accentShadowColor: "transparent"

    signal claimFreeRequested()
    // The connect control (allowDisconnect true) or the sign-in / purchase entry was pressed.
    signal actionRequested(bool allowDisconnect)

    clip: true
    boundsBehavior: Flickable.DragOverBounds
    contentWidth: width
    // Always a pixel taller than the view, so it can be pulled to refresh.
    contentHeight: Math.max(height + 1, emptyStateContent.implicitHeight)

    ColumnLayout {
        id: emptyStateContent
        objectName: "emptyStateContent"
        width: emptyState.width
        height: Math.max(emptyState.height, implicitHeight)
        spacing: 12

        Rectangle {
            id: freeTimeButton
            objectName: "freeTimeButton"
            readonly property bool hovered: freeTimeButtonTap.containsMouse
            readonly property bool down: freeTimeButtonTap.pressed
            visible: !emptyState.accountUnknown
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            radius: Theme.menuItemRadius
            border.width: 1
            border.color: Theme.hairlineColor
            color: down || hovered ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
            enabled: emptyState.active && !emptyState.claimFreeInProgress
                     && !emptyState.transitionInProgress
            opacity: enabled ? 1.0 : 0.68
            Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.Linear } }
            Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.Linear } }

            PressArea {
                id: freeTimeButtonTap
                objectName: "freeTimeButtonTap"
                anchors.fill: parent
                hoverEnabled: true
                enabled: freeTimeButton.enabled
                cursorShape: Qt.PointingHandCursor
                Accessible.role: Accessible.Button
                Accessible.name: freeTimeLabel.text
                onActivated: emptyState.claimFreeRequested()
            }
            FocusRing {
                control: freeTimeButtonTap
                cornerRadius: freeTimeButton.radius
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 12
                AppIcon {
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                    Layout.alignment: Qt.AlignVCenter
                    source: "qrc:/icons/reward.svg"
                    tint: Theme.accentColor
                }
                // The free-time button's label: the button reads it out as its name.
                Text {
                    id: freeTimeLabel
                    objectName: "freeTimeLabel"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: Translations.t(emptyState.claimFreeInProgress ? "processing" : "get_free_time")
                    color: Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                AppIcon {
                    objectName: "freeTimeChevron"
                    visible: !emptyState.claimFreeInProgress
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    Layout.alignment: Qt.AlignVCenter
                    source: "qrc:/icons/chevron-right.svg"
                    tint: Theme.mutedTextColor
                }
                BusyIndicator {
                    objectName: "freeTimeBusy"
                    visible: emptyState.claimFreeInProgress
                    running: visible
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }

        SubscriptionSummaryCard {
            id: noPlanSummaryCard
            objectName: "noPlanSummaryCard"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignHCenter
            Layout.minimumHeight: emptyState.summaryMinimumHeight
            subscriptionData: ({})
            pending: emptyState.accountPending || emptyState.accountUnknown
            isLoggedIn: auth.isLoggedIn
            emptyActionEnabled: true
            onEmptyActionRequested: emptyState.actionRequested(false)
        }

        Rectangle {
            id: emptyHeroContainer
            objectName: "emptyHeroContainer"
            readonly property int heroTopMargin: Math.max(0, emptyState.summaryToHeroSpacing - emptyStateContent.spacing)
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: emptyHeroLayout.implicitHeight + heroTopMargin
            color: "transparent"

            ColumnLayout {
                id: emptyHeroLayout
                objectName: "emptyHeroLayout"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.topMargin: emptyHeroContainer.heroTopMargin
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                height: implicitHeight
                spacing: 14

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    Layout.fillHeight: false
                    spacing: 12

                    Item {
                        id: emptyHeroPanel
                        objectName: "emptyHeroPanel"
                        Layout.fillWidth: true
                        Layout.preferredHeight: emptyState.heroPanelHeight

                        HeroHalo {
                            objectName: "emptyHeroHalo"
                            anchors.centerIn: parent
                            discColor: Theme.accentColor
                            softColor: emptyState.accentSoftColor
                            shadowColor: emptyState.accentShadowColor
                        }

                        Item {
                            anchors.fill: parent
                            anchors.margins: 8

                            PowerControl {
                                id: emptyPowerControl
                                namePrefix: "emptyPower"
                                anchors.centerIn: parent
                                softColor: emptyState.accentSoftColor
                                interactive: !service.isDisconnecting
                                pointing: interactive
                                accessibleName: emptyStatusText.text
                                checked: emptyState.visible && service.isConnected
                                onActivated: {
                                    emptyPowerControl.pulse()
                                    emptyState.actionRequested(true)
                                }
                            }

                            StaticText {
                                id: emptyStatusText
                                objectName: "emptyStatusText"
                                anchors.top: emptyPowerControl.bottom
                                anchors.topMargin: 22
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                color: Theme.textColor
                                font.pixelSize: 18
                                font.weight: Theme.emphasisFontWeight
                                // Follows the connection only while the empty state shows: hidden
                                // behind the card it would otherwise announce every change of the
                                // connection a second time, under a name the card does not show.
                                Binding on text {
                                    when: emptyState.visible
                                    restoreMode: Binding.RestoreNone
                                    value: Translations.t(service.isDisconnecting ? "disconnecting_status"
                                                          : service.isConnecting ? "connecting_status"
                                                          : service.isConnected ? "connected_status"
                                                          : emptyState.accountPending ? "loading"
                                                          : emptyState.accountUnknown ? "error_fetch_failed"
                                                          : auth.isLoggedIn ? "no_purchased_subscription" : "not_logged_in")
                                }
                            }
                        }
                    }

                    RouteEntryButton {
                        id: emptyNodeSelectorButton
                        objectName: "emptyNodeSelectorButton"
                        areaName: "emptyNodeSelectorArea"
                        readonly property bool shouldPromptLogin: !auth.isLoggedIn
                        // Grows past 208 rather than eliding its call to action.
                        Layout.preferredWidth: Math.min(emptyHeroLayout.width, Math.max(208, implicitWidth))
                        Layout.preferredHeight: 56
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 12
                        visible: !emptyState.accountPending
                        enabled: !emptyState.transitionInProgress
                        iconSource: shouldPromptLogin ? "qrc:/icons/lock.svg"
                                    : emptyState.accountUnknown ? "qrc:/icons/refresh-cw.svg" : "qrc:/icons/store.svg"
                        label: Translations.t(shouldPromptLogin ? "sign_in_account"
                                              : emptyState.accountUnknown ? "retry" : "purchase_plan")
                        onClicked: emptyState.actionRequested(false)
                    }
                }
            }
        }
    }
}
