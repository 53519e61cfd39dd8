import QtQuick
import QtQuick.Layouts
import appclient

// One purchasable duration of a plan: its label with the best-value pill, the per-day line,
// the price (with the struck-through list price when discounted) and the radio mark.
// The outer corners of the card are rounded on its first and last rows.
Item {
    id: planRow

    property Item page: null
    property var option: ({})
    property bool firstRow: false
    property bool lastRow: false
    property string badgeLabel: ""
    readonly property bool selected: Number(option.subscribe_id) === page.selectedCheckoutPlanId
                                     && option.quantity === page.selectedPlanQuantity
    readonly property bool visualFocus: activeFocus
    readonly property string priceText: page.formatPrice(page.displayPriceForPlanItem(option))

    objectName: "storePlanOption-" + option.subscribe_id + "-" + option.quantity
    height: page.rowHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: option.label + ", " + priceText
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: page.selectPlanOption(option)
    Keys.onSpacePressed: page.selectPlanOption(option)
    Keys.onReturnPressed: page.selectPlanOption(option)
    Keys.onEnterPressed: page.selectPlanOption(option)

    // Background with only the card's outer corners rounded: a rounded rectangle and a
    // square patch over the corners that stay square.
    Rectangle {
        id: rowFill
        anchors.fill: parent
        radius: planRow.firstRow || planRow.lastRow ? planRow.page.cardRadius : 0
        color: planRow.page.rowBackground(planRow.selected, rowMouse.containsMouse, rowMouse.pressed)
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
                // follows it and the spacer takes the rest.
                Text {
                    Layout.fillWidth: !badge.visible
                    text: planRow.option.label
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: planRow.page.bodySize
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
            Text {
                objectName: "storePlanOptionSubLabel"
                Layout.fillWidth: true
                text: planRow.page.planSubLabel(planRow.option)
                textFormat: Text.PlainText
                color: Theme.mutedTextColor
                font.pixelSize: planRow.page.metaSize
                elide: Text.ElideRight
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignVCenter
            spacing: 12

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
                    font.pixelSize: planRow.page.bodySize
                    font.weight: Theme.strongFontWeight
                }
                Text {
                    objectName: "storePlanOptionOriginalPrice"
                    Layout.alignment: Qt.AlignRight
                    visible: planRow.page.hasBackendDiscountForPlanItem(planRow.option)
                    text: planRow.page.formatPrice(planRow.page.originalPriceForPlanItem(planRow.option))
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignRight
                    color: Theme.mutedTextColor
                    font.pixelSize: planRow.page.metaSize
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
        // The row itself is the accessible radio button; this area only takes the pointer.
        Accessible.ignored: true
        onClicked: planRow.page.selectPlanOption(planRow.option)
    }
}
