import QtQuick
import appclient
import QtQuick.Controls
import QtQuick.Layouts

// The bottom row of a dialog: a cancel button and a confirm button of equal width.
// An empty cancelText leaves the cancel button out.
RowLayout {
    id: row

    property string confirmText: Translations.t("ok")
    property string cancelText: Translations.t("cancel")
    property bool confirmEnabled: true
    property bool confirmVisible: true
    property bool confirmBusy: false
    property bool destructive: false
    property string confirmObjectName: ""
    property string cancelObjectName: ""
    property int buttonHeight: 44
    readonly property alias confirmButton: confirm
    readonly property alias cancelButton: cancel

    signal confirmed()
    signal cancelled()

    spacing: 12

    OutlinedButton {
        id: cancel
        objectName: row.cancelObjectName
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: row.buttonHeight
        visible: row.cancelText !== ""
        text: row.cancelText
        onClicked: row.cancelled()
    }
    FilledButton {
        id: confirm
        objectName: row.confirmObjectName
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: row.buttonHeight
        visible: row.confirmVisible
        enabled: row.confirmEnabled
        busy: row.confirmBusy
        destructive: row.destructive
        text: row.confirmText
        onClicked: row.confirmed()
    }
}
