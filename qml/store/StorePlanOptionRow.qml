import QtQuick
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// One purchasable duration of a plan: its label with the best-value pill, the per-day line,
// the price (with the struck-through list price when discounted) and the radio mark.
// The outer corners of the card are rounded on its first and last rows.
Item {
    id: planRow

    // The option's record, and what its row shows of it.
    property var option: ({})
    property string priceText: ""
    property string subLabel: ""
    property string listPriceText: ""
    property bool discounted: false
    property bool selected: false
    property bool firstRow: false
    property bool lastRow: false
    property string badgeLabel: ""
    property int cardRadius: 14
    readonly property bool visualFocus: activeFocus
    // The durations of one plan: the arrow keys move between them.
    property var radioGroup: parent

    signal chosen()

    objectName: "storePlanOption-" + option.subscribe_id + "-" + option.quantity
    activeFocusOnTab: true
    // Space or Enter does not only mark the duration: it goes on to the purchase (the no-refund
    // notice, then the checkout), so the row is a button on the accessibility bus, not a choice
    // that would be spoken as checked.
    Accessible.role: Accessible.Button
    Accessible.name: option.label + ", " + priceText
    // The per-day line, the pill and the struck-through list price, in the order they show.
    Accessible.description: [subLabel, badgeLabel,
                             discounted ? Translations.format(Translations.t("store_list_price"), listPriceText) : ""]
                            .filter(part => part !== "").join(", ")
    Accessible.onPressAction: chosen()
    Keys.onSpacePressed: chosen()
    Keys.onPressed: function (event) { event.accepted = Values.moveInRadioGroup(planRow, event.key) }
    Keys.onReturnPressed: chosen()
    Keys.onEnterPressed: chosen()

    // Background with only the card's outer corners rounded: a rounded rectangle and a
    // square patch over the corners that stay square.
    Rectangle {
        id: rowFill
        anchors.fill: parent
        radius: planRow.firstRow || planRow.lastRow ? planRow.cardRadius : 0
        color: Theme.rowBackground(planRow.selected, rowMouse.containsMouse, rowMouse.pressed)
    }
    Rectangle {
        visible: rowFill.radius > 0 && !(planRow.firstRow && planRow.lastRow)
        x: 0
        y: planRow.firstRow ? parent.height / 2 : 0
        width: parent.width
        height: parent.height / 2
        color: rowFill.color
    }
    Rectangle {
        visible: !planRow.firstRow
        width: parent.width
        height: 1
        color: Theme.dividerColor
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

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                // Without a pill the label takes the line; with one, its own width, so the pill
                // follows it and the spacer takes the rest. The row reads the label out in its
                // name and the pill in its description.
                Text {
                    Layout.fillWidth: !badge.visible
                    text: planRow.option.label
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    elide: Text.ElideRight
                }
                Rectangle {
                    id: badge
                    objectName: "storeBestValueBadge"
                    visible: planRow.badgeLabel !== ""
                    Layout.preferredWidth: badgeText.implicitWidth + 10
                    Layout.preferredHeight: 18
                    radius: 9
                    color: Theme.accentColor
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: planRow.badgeLabel
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        font.weight: Theme.emphasisFontWeight
                        color: Theme.darkMode ? "#0b1322" : "white"
                    }
                }
                Item {
                    Layout.fillWidth: true
                    visible: badge.visible
                }
            }
            // The row reads the per-day line out in its description.
            Text {
                objectName: "storePlanOptionSubLabel"
                Layout.fillWidth: true
                text: planRow.subLabel
                textFormat: Text.PlainText
                color: Theme.mutedTextColor
                font.pixelSize: Theme.metaFontSize
                elide: Text.ElideRight
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignVCenter
            spacing: 12

            // The row reads the price out in its name and the list price in its description.
            ColumnLayout {
                Layout.alignment: Qt.AlignVCenter
                spacing: 1
                Text {
                    objectName: "storePlanOptionPrice"
                    Layout.alignment: Qt.AlignRight
                    text: planRow.priceText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignRight
                    color: Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.strongFontWeight
                }
                Text {
                    objectName: "storePlanOptionOriginalPrice"
                    Layout.alignment: Qt.AlignRight
                    visible: planRow.discounted
                    text: planRow.listPriceText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignRight
                    color: Theme.mutedTextColor
                    font.pixelSize: Theme.metaFontSize
                    font.strikeout: true
                }
            }

            StoreRadioMark {
                Layout.alignment: Qt.AlignVCenter
                checked: planRow.selected
                iconSize: 13
            }
        }
    }

    // Inside the clipped card the ring lies just within the row.
    FocusRing {
        control: planRow
        cornerRadius: Math.max(0, rowFill.radius - 4)
        anchors.margins: 1
    }

    MouseArea {
        id: rowMouse
        objectName: "storePlanOptionMouse"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        // The row itself is the accessible button; this area only takes the pointer.
        Accessible.ignored: true
        onClicked: planRow.chosen()
    }
}
