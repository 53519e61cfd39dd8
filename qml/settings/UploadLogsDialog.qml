import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Asks before a log upload. Confirm is offered only while an upload may start; the page
// checks again when it arrives.
Popup {
    id: dialog

    property Item host: null
    property bool canConfirm: false
    readonly property color onAccentColor: Theme.darkMode ? "#0b1322" : "white"

    signal confirmed()

    parent: host && host.Window.window ? host.Window.window.contentItem : host
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    z: 115
    width: parent ? Math.min(parent.width - 40, 420) : 420
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        radius: Theme.menuItemRadius
        color: Theme.elevatedSurfaceColor
        border.width: 1
        border.color: Theme.hairlineColor
    }

    contentItem: ColumnLayout {
        spacing: 16

        Text {
            objectName: "uploadLogsDialogTitle"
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

        Text {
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

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            spacing: 12

            Button {
                id: cancelButton
                objectName: "uploadLogsCancelButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 44
                hoverEnabled: true
                text: Translations.t("cancel")
                Accessible.role: Accessible.Button
                Accessible.name: text
                background: Rectangle {
                    radius: Theme.menuItemRadius
                    color: cancelButton.pressed || cancelButton.hovered ? Theme.hoverBackgroundColor : Theme.surfaceColor
                    border.width: cancelButton.visualFocus ? 2 : 1
                    border.color: cancelButton.visualFocus ? Theme.accentColor : Theme.hairlineColor
                }
                contentItem: Text {
                    text: cancelButton.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    color: Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                }
                onClicked: dialog.close()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }

            Button {
                id: confirmButton
                objectName: "uploadLogsConfirmButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 44
                enabled: dialog.canConfirm
                hoverEnabled: enabled
                text: Translations.t("confirm")
                Accessible.role: Accessible.Button
                Accessible.name: text
                background: Rectangle {
                    radius: Theme.menuItemRadius
                    color: !confirmButton.enabled ? Theme.authButtonDisabledColor
                         : confirmButton.pressed || confirmButton.hovered ? Theme.accentStrongColor : Theme.accentColor
                    border.width: confirmButton.visualFocus ? 2 : 0
                    border.color: Theme.textColor
                }
                contentItem: Text {
                    text: confirmButton.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    color: dialog.onAccentColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                }
                onClicked: {
                    dialog.close()
                    dialog.confirmed()
                }
                HoverHandler {
                    enabled: confirmButton.enabled
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
    }
}
