import QtQuick
import QtQuick.Layouts
import appclient

// The traffic reset entry of the current plan: a section title and a card with the price and
// a selection mark. It shows while the page offers the reset and takes clicks once a payment
// method is chosen.
ColumnLayout {
    id: resetEntry

    // Whether the page offers the reset, whether it is the checkout's choice, and its price.
    property bool offered: false
    property bool selected: false
    property string priceText: ""
    property int cardRadius: 14
    // The card takes clicks once a payment method is chosen.
    property bool clickable: false

    signal chosen()

    visible: offered

    StaticText {
        objectName: "resetTrafficSectionTitle"
        heading: true
        Layout.fillWidth: true
        Layout.leftMargin: 4
        text: Translations.t("reset_traffic")
        textFormat: Text.PlainText
        color: Theme.textColor
        font.pixelSize: Theme.emphasisFontSize
        font.weight: Theme.emphasisFontWeight
    }

    Rectangle {
        id: resetCard
        objectName: "resetTrafficCardFrame"
        Layout.fillWidth: true
        implicitHeight: 76
        radius: resetEntry.cardRadius
        color: Theme.surfaceColor
        clip: true
        readonly property bool visualFocus: activeFocus
        activeFocusOnTab: resetEntry.clickable
        Accessible.role: Accessible.RadioButton
        Accessible.name: Translations.t("reset_traffic_title") + ", " + priceLabel.text
        Accessible.description: Translations.t("reset_traffic_subtitle")
        Accessible.checkable: true
        Accessible.checked: resetEntry.selected
        Accessible.onPressAction: resetEntry.chosen()
        Keys.onSpacePressed: resetEntry.chosen()
        Keys.onReturnPressed: resetEntry.chosen()
        Keys.onEnterPressed: resetEntry.chosen()

        Rectangle {
            anchors.fill: parent
            radius: 14
            color: Theme.rowBackground(false, resetTrafficMouse.containsMouse, resetTrafficMouse.pressed)
        }

        // The entry reads its title and price out as its name, its subtitle as its description.
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 3
                Text {
                    Layout.fillWidth: true
                    text: Translations.t("reset_traffic_title")
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    elide: Text.ElideRight
                }
                Text {
                    Layout.fillWidth: true
                    text: Translations.t("reset_traffic_subtitle")
                    textFormat: Text.PlainText
                    color: Theme.mutedTextColor
                    font.pixelSize: Theme.metaFontSize
                    elide: Text.ElideRight
                }
            }
            Text {
                id: priceLabel
                objectName: "resetTrafficPrice"
                Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                text: resetEntry.priceText
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: Theme.bodyFontSize
                font.weight: Theme.strongFontWeight
            }
            StoreRadioMark {
                Layout.alignment: Qt.AlignVCenter
                checked: resetEntry.selected
                iconSize: 14
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "transparent"
            border.width: 1
            border.color: Theme.dividerColor
        }

        // Inside the clipped card the ring lies just within its edge.
        FocusRing {
            control: resetCard
            cornerRadius: 10
            anchors.margins: 1
        }

        MouseArea {
            id: resetTrafficMouse
            objectName: "resetTrafficMouse"
            anchors.fill: parent
            hoverEnabled: true
            enabled: resetEntry.clickable
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            // The card is the accessible radio button; this area only takes the pointer.
            Accessible.ignored: true
            onClicked: resetEntry.chosen()
        }
    }
}
