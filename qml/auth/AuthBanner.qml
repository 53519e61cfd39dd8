import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Error banner, or with `success` set the success banner. Its text is always plain:
// failure texts come from the backend.
Rectangle {
    id: banner
    property bool success: false
    property string labelName
    property alias text: bannerText.text
    readonly property alias label: bannerText

    Layout.fillWidth: true
    visible: bannerText.text.length > 0
    implicitHeight: bannerText.implicitHeight + 22
    radius: 16
    color: success ? Theme.authSuccessBackgroundColor : Theme.authErrorBackgroundColor
    border.width: 1
    border.color: success ? Theme.authSuccessBorderColor : Theme.authErrorBorderColor

    SpokenText {
        id: bannerText
        objectName: banner.labelName
        anchors.fill: parent
        anchors.margins: 11
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        color: banner.success ? Theme.authSuccessTextColor : Theme.authErrorTextColor
        // An alert, failure or success alike, and said as it appears.
        Accessible.role: Accessible.AlertMessage
    }
}
