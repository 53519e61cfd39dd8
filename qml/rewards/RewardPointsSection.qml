import QtQuick
import QtQuick.Layouts
import appclient

// The points balance, the one redeemable offer and the button that redeems it.
ColumnLayout {
    id: pointsSection
    objectName: "pointsSection"

    // The balance as the page shows it, the offers, and why the balance cannot pay.
    property string pointsText: ""
    property var options: []
    property bool balanceUnavailable: false
    property bool balanceInsufficient: false
    // The offer's plan is known, so it can be redeemed.
    property bool planReady: false
    property int rowHeight: 56
    property int controlHeight: 48
    readonly property bool signedIn: auth.isLoggedIn
    readonly property bool refused: balanceUnavailable || balanceInsufficient

    signal redeemRequested()

    spacing: 12

    RewardSectionTitle {
        text: Translations.t("reward_points")
    }

    StaticText {
        objectName: "pointsBalanceText"
        Layout.fillWidth: true
        text: pointsSection.signedIn ? pointsSection.pointsText
                                     : Translations.t("reward_points_login_hint")
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        font.pixelSize: pointsSection.signedIn ? 26 : Theme.bodyFontSize
        font.weight: pointsSection.signedIn ? Theme.strongFontWeight : Theme.bodyFontWeight
        color: pointsSection.signedIn ? Theme.textColor : Theme.mutedTextColor
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        Repeater {
            model: pointsSection.options
            delegate: Rectangle {
                id: optionButton
                required property var modelData
                objectName: "optionButton"
                Layout.fillWidth: true
                Layout.preferredHeight: pointsSection.rowHeight
                radius: Theme.menuItemRadius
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
                    // The offer's label and cost: the row reads both out as its name.
                    Text {
                        objectName: "optionLabel"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        text: optionButton.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.accentColor
                        font.pixelSize: Theme.bodyFontSize
                        font.weight: Theme.emphasisFontWeight
                    }
                    // Read out in the row's name.
                    Text {
                        objectName: "optionCost"
                        Layout.alignment: Qt.AlignVCenter
                        Layout.maximumWidth: optionButton.width / 2
                        text: optionButton.modelData.cost
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.accentColor
                        font.pixelSize: Theme.bodyFontSize
                    }
                }
            }
        }
    }

    RewardActionButton {
        objectName: "redeemButton"
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.preferredHeight: pointsSection.controlHeight
        enabled: !pointsSection.signedIn || pointsSection.planReady
        stateColor: pointsSection.refused ? Theme.dangerColor : "transparent"
        text: pointsSection.balanceUnavailable ? Translations.t("balance_payment_unavailable")
            : pointsSection.balanceInsufficient ? Translations.t("balance_insufficient")
            : Translations.t("redeem")
        onClicked: pointsSection.redeemRequested()
    }
}
