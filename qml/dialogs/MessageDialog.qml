import QtQuick
import QtQuick.Layouts
import appclient

// The window's notice: a title, a plain-text message and OK.
DialogCard {
    id: messageDialog
    objectName: "messageDialog"
    property string messageTitle: Translations.t("notice")
    property string messageText: ""

    title: messageTitle
    titleObjectName: "messageTitle"
    closeButtonName: "messageCloseButton"
    accessibleDescription: messageText

    StaticText {
        objectName: "messageText"
        Layout.fillWidth: true
        Layout.margins: 20
        Layout.topMargin: 18
        Layout.bottomMargin: 18
        text: messageDialog.messageText
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.mutedTextColor
        font.pixelSize: Theme.bodyFontSize
        lineHeight: 1.25
    }
    FilledButton {
        objectName: "messageOkButton"
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.bottomMargin: 18
        text: Translations.t("ok")
        onClicked: messageDialog.close()
    }
}
