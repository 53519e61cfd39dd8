import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// A modal two-button prompt: Cancel, or go to the store. `namePrefix` names its parts.
Dialog {
    id: choiceDialog
    property string namePrefix: ""
    property string titleText: ""
    property string messageText: ""
    signal storeChosen()

    // Names the dialog on the accessibility bus; with no header the title is drawn below.
    title: titleText

    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 468) - 48, 420)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    topPadding: 0
    bottomPadding: 0
    header: null
    footer: null
    FocusReturn { popup: choiceDialog }

    background: CardSurface {}
    contentItem: ColumnLayout {
        spacing: 16
        StaticText {
            objectName: choiceDialog.namePrefix + "Title"
            heading: true
            Layout.fillWidth: true
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: choiceDialog.titleText
            color: Theme.textColor
            font.pixelSize: Theme.emphasisFontSize
            font.weight: Theme.strongFontWeight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        StaticText {
            objectName: choiceDialog.namePrefix + "Message"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: choiceDialog.messageText
            color: Theme.mutedTextColor
            font.pixelSize: Theme.bodyFontSize
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        DialogButtons {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            cancelObjectName: choiceDialog.namePrefix + "CancelButton"
            confirmObjectName: choiceDialog.namePrefix + "StoreButton"
            confirmText: Translations.t("go_to_store")
            onCancelled: choiceDialog.close()
            onConfirmed: {
                choiceDialog.close()
                choiceDialog.storeChosen()
            }
        }
    }
}
