import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Asks before a log upload. Confirm is offered only while an upload may start; the page
// checks again when it arrives.
DialogCard {
    id: dialog

    property bool canConfirm: false

    signal confirmed()

    // The heading is drawn in the body, so the card's own title stays empty; the bus names
    // the dialog by it all the same.
    AccessibleFace {
        target: dialog.contentItem ? dialog.contentItem.parent : null
        name: Translations.t("upload_logs_title")
    }

    width: parent ? Math.min(parent.width - 40, 420) : 420
    title: ""
    showCloseButton: false

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 16

        StaticText {
            objectName: "uploadLogsDialogTitle"
            heading: true
            Layout.fillWidth: true
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: Translations.t("upload_logs_title")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Theme.textColor
            font.pixelSize: Theme.emphasisFontSize
            font.weight: Theme.strongFontWeight
        }

        StaticText {
            objectName: "uploadLogsDialogMessage"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: Translations.t("upload_logs_confirm_message")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            lineHeight: 1.2
            color: Theme.mutedTextColor
            font.pixelSize: Theme.bodyFontSize
        }

        DialogButtons {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            confirmText: Translations.t("confirm")
            confirmEnabled: dialog.canConfirm
            confirmObjectName: "uploadLogsConfirmButton"
            cancelObjectName: "uploadLogsCancelButton"
            onCancelled: dialog.close()
            onConfirmed: {
                dialog.close()
                dialog.confirmed()
            }
        }
    }
}
