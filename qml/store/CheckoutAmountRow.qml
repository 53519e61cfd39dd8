import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// A line of the checkout's breakdown: the caption at the left, the amount at the right,
// with a busy indicator before the amount while it is being worked out.
RowLayout {
    id: amountRow

    property string label: ""
    property string value: ""
    property color labelColor: Theme.mutedTextColor
    property color valueColor: Theme.textColor
    property int labelSize: Theme.metaFontSize
    property int valueSize: Theme.metaFontSize
    property int valueWeight: Theme.bodyFontWeight
    property bool busy: false

    spacing: 8

    StaticText {
        objectName: amountRow.objectName + "Label"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        text: amountRow.label
        textFormat: Text.PlainText
        color: amountRow.labelColor
        font.pixelSize: amountRow.labelSize
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    BusyIndicator {
        objectName: amountRow.objectName + "Busy"
        Layout.preferredWidth: 18
        Layout.preferredHeight: 18
        Layout.alignment: Qt.AlignVCenter
        padding: 0
        visible: amountRow.busy
        running: amountRow.busy && amountRow.visible
    }
    StaticText {
        objectName: amountRow.objectName + "Value"
        Layout.alignment: Qt.AlignVCenter
        text: amountRow.value
        textFormat: Text.PlainText
        color: amountRow.valueColor
        font.pixelSize: amountRow.valueSize
        font.weight: amountRow.valueWeight
        horizontalAlignment: Text.AlignRight
    }
}
