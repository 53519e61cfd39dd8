import QtQuick
import QtQuick.Layouts
import appclient

// The points balance, the one redeemable offer and the button that redeems it.
ColumnLayout {
    id: pointsSection
    objectName: "pointsSection"

    required property Item page
    readonly property bool signedIn: auth.isLoggedIn
    readonly property bool refused: page.redeemBalanceUnavailable || page.redeemBalanceInsufficient

    spacing: 12

    RewardSectionTitle {
        text: Translations.t("reward_points")
    }

    StaticText {
        objectName: "pointsBalanceText"
        Layout.fillWidth: true
        text: pointsSection.signedIn ? Number(pointsSection.page.rewardPointsValue || 0).toFixed(2)
                                     : Translations.t("reward_points_login_hint")
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        font.pixelSize: pointsSection.signedIn ? 26 : pointsSection.page.bodySize
        font.weight: pointsSection.signedIn ? Theme.strongFontWeight : Theme.bodyFontWeight
        color: pointsSection.signedIn ? Theme.textColor : Theme.mutedTextColor
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        Repeater {
            model: pointsSection.page.redeemOptions
            delegate: Rectangle {
                id: optionButton
                required property var modelData
                objectName: "optionButton"
                Layout.fillWidth: true
                Layout.preferredHeight: pointsSection.page.rowHeight
                radius: pointsSection.page.rowRadius
                color: Theme.activeBackgroundColor
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.label + ", " + modelData.cost

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 16
                    spacing: 14

                    Rectangle {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        Layout.alignment: Qt.AlignVCenter
                        radius: 10
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.accentColor

                        Rectangle {
                            anchors.centerIn: parent
                            width: 10
                            height: 10
                            radius: 5
                            color: Theme.accentColor
                        }
                    }
                    Text {
                        objectName: "optionLabel"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        text: optionButton.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.accentColor
                        font.pixelSize: pointsSection.page.bodySize
                        font.weight: Theme.emphasisFontWeight
                    }
                    Text {
                        objectName: "optionCost"
                        Layout.alignment: Qt.AlignVCenter
                        Layout.maximumWidth: optionButton.width / 2
                        text: optionButton.modelData.cost
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.accentColor
                        font.pixelSize: pointsSection.page.bodySize
                    }
                }
            }
        }
    }

    RewardActionButton {
        objectName: "redeemButton"
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.preferredHeight: pointsSection.page.controlHeight
        enabled: !pointsSection.signedIn || pointsSection.page.rewardStorePlanReady
        stateColor: pointsSection.refused ? Theme.dangerColor : "transparent"
        text: pointsSection.page.redeemBalanceUnavailable ? Translations.t("balance_payment_unavailable")
            : pointsSection.page.redeemBalanceInsufficient ? Translations.t("balance_insufficient")
            : Translations.t("redeem")
        onClicked: pointsSection.page.redeemSelectedPlan()
    }
}
