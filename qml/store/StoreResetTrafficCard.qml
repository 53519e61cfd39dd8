import QtQuick
import QtQuick.Layouts
import appclient

// The traffic reset entry of the current plan: a section title and a card with the price and
// a selection mark. It shows while the page offers the reset and takes clicks once a payment
// method is chosen.
ColumnLayout {
    id: resetEntry

    property Item page: null
    readonly property bool clickable: page.selectedPaymentIndex >= 0

    visible: page.canResetCurrentTraffic
    spacing: page.sectionSpacing

    StaticText {
        objectName: "resetTrafficSectionTitle"
        heading: true
        Layout.fillWidth: true
        Layout.leftMargin: 4
        text: Translations.t("reset_traffic")
        textFormat: Text.PlainText
        color: Theme.textColor
        font.pixelSize: resetEntry.page.sectionTitleSize
        font.weight: Theme.emphasisFontWeight
    }

    Rectangle {
        id: resetCard
        objectName: "resetTrafficCardFrame"
        Layout.fillWidth: true
        implicitHeight: 76
        radius: resetEntry.page.cardRadius
        color: Theme.surfaceColor
        clip: true
        readonly property bool visualFocus: activeFocus
        activeFocusOnTab: resetEntry.clickable
        Accessible.role: Accessible.RadioButton
        Accessible.name: Translations.t("reset_traffic_title") + ", " + priceLabel.text
        Accessible.checkable: true
        Accessible.checked: resetEntry.page.resetTrafficMode
        Accessible.onPressAction: resetEntry.page.openResetTrafficCheckout()
        Keys.onSpacePressed: resetEntry.page.openResetTrafficCheckout()
        Keys.onReturnPressed: resetEntry.page.openResetTrafficCheckout()
        Keys.onEnterPressed: resetEntry.page.openResetTrafficCheckout()

        Rectangle {
            anchors.fill: parent
            radius: 14
            color: resetEntry.page.rowBackground(false, resetTrafficMouse.containsMouse, resetTrafficMouse.pressed)
        }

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
                    font.pixelSize: resetEntry.page.bodySize
                    font.weight: Theme.emphasisFontWeight
                    elide: Text.ElideRight
                }
                Text {
                    Layout.fillWidth: true
                    text: Translations.t("reset_traffic_subtitle")
                    textFormat: Text.PlainText
                    color: Theme.mutedTextColor
                    font.pixelSize: resetEntry.page.metaSize
                    elide: Text.ElideRight
                }
            }
            Text {
                id: priceLabel
                objectName: "resetTrafficPrice"
                Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                text: resetEntry.page.formatPrice(resetEntry.page.currentResetTrafficPrice)
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: resetEntry.page.bodySize
                font.weight: Theme.strongFontWeight
            }
            StoreRadioMark {
                Layout.alignment: Qt.AlignVCenter
                checked: resetEntry.page.resetTrafficMode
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
            onClicked: resetEntry.page.openResetTrafficCheckout()
        }
    }
}
