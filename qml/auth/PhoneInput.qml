import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// "+86" prefix, a divider and the digits of a mainland China mobile number.
Item {
    id: phoneBox
    property string prefix
    property alias placeholderText: digits.placeholderText
    readonly property alias field: digits
    signal textEdited()

    Layout.fillWidth: true
    implicitHeight: 54

    AuthFieldFrame {
        objectName: "phoneFrame"
        anchors.fill: parent
        field: digits
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        StaticText {
            objectName: "phonePrefix"
            Layout.alignment: Qt.AlignVCenter
            text: phoneBox.prefix
            textFormat: Text.PlainText
            color: Theme.authTextColor
            font.pixelSize: Theme.bodyFontSize
            font.weight: Theme.bodyFontWeight
        }

        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 1
            Layout.preferredHeight: Math.max(0, phoneBox.height - 28)
            color: Theme.authDividerColor
        }

        AuthTextField {
            id: digits
            objectName: "phoneField"
            background: null
            leftPadding: 0
            rightPadding: 0
            topPadding: 16
            bottomPadding: 16
            inputMethodHints: Qt.ImhDigitsOnly
            maximumLength: 11
            validator: RegularExpressionValidator { regularExpression: /^[0-9]*$/ }
            onTextEdited: phoneBox.textEdited()
        }
    }
}
