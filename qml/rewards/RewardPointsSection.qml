import QtQuick
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// The points balance, the redeemable offers as one radio group and the button that redeems
// the chosen one.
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
    // The offer chosen among the options (by click, Space or Enter); the first until then.
    property int chosenIndex: 0

    signal redeemRequested()
    signal optionChosen(int index)

    function chooseOption(index) {
        chosenIndex = index
        optionChosen(index)
    }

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
                required property int index
                readonly property bool chosen: index === pointsSection.chosenIndex
                // Keyboard focus, under the name the controls use for it.
                readonly property bool visualFocus: activeFocus
                // The offers are one radio group.
                readonly property var radioGroup: pointsSection
                objectName: "optionButton"
                Layout.fillWidth: true
                Layout.preferredHeight: pointsSection.rowHeight
                radius: Theme.menuItemRadius
                color: chosen ? Theme.activeBackgroundColor
                              : Theme.rowBackground(false, optionMouse.containsMouse, optionMouse.pressed)
                activeFocusOnTab: true
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label + ", " + modelData.cost
                Accessible.focusable: true
                Accessible.checkable: true
                Accessible.checked: chosen
                Accessible.onPressAction: pointsSection.chooseOption(index)
                Keys.onSpacePressed: pointsSection.chooseOption(index)
                Keys.onReturnPressed: pointsSection.chooseOption(index)
                Keys.onEnterPressed: pointsSection.chooseOption(index)
                Keys.onPressed: function (event) { event.accepted = Values.moveInRadioGroup(optionButton, event.key) }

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
                            visible: optionButton.chosen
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
                        color: optionButton.chosen ? Theme.accentColor : Theme.textColor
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
                        color: optionButton.chosen ? Theme.accentColor : Theme.textColor
                        font.pixelSize: Theme.bodyFontSize
                    }
                }

                MouseArea {
                    id: optionMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    // The row itself is the accessible radio button; this area only takes the pointer.
                    Accessible.ignored: true
                    onClicked: pointsSection.chooseOption(optionButton.index)
                }
                FocusRing {
                    control: optionButton
                    cornerRadius: optionButton.radius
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
