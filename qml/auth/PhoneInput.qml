import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// "+86" prefix, a divider and the digits of a mainland China mobile number.
Item {
    id: phoneBox
    required property Item view
    property string prefix
    property alias placeholderText: digits.placeholderText
    readonly property alias field: digits
    signal textEdited()

    Layout.fillWidth: true
    implicitHeight: 54

    AuthFieldFrame {
        objectName: "phoneFrame"
        anchors.fill: parent
        view: phoneBox.view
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
            color: phoneBox.view.textColor
            font.pixelSize: phoneBox.view.bodyFontSize
            font.weight: Theme.bodyFontWeight
        }

        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 1
            Layout.preferredHeight: Math.max(0, phoneBox.height - 28)
            color: phoneBox.view.dividerColor
        }

        AuthTextField {
            id: digits
            objectName: "phoneField"
            view: phoneBox.view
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
