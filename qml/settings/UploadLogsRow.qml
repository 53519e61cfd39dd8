import QtQuick
import QtQuick.Controls
import appclient

// The diagnostics row: asks for a log upload. Greyed with a lock while signed out, busy
// while an upload runs; enabled only when an upload can start.
ListRowButton {
    id: row

    property bool signedIn: false
    property bool uploading: false
    property int rowHeight: 64

    width: parent ? parent.width : implicitWidth
    implicitHeight: rowHeight
    sidePadding: 12
    contentSpacing: 12
    cornerRadius: Theme.menuItemRadius - 4
    iconSize: 42
    // Signed out, the colours and the lock say it; the row is not dimmed as well.
    opacity: 1
    enabled: signedIn && !uploading
    text: Translations.t(uploading ? "uploading_logs" : "upload_logs")
    titleObjectName: "uploadLogsLabel"
    titleFontSize: Theme.bodyFontSize
    titleColor: signedIn ? Theme.textColor : Theme.iconDisabledColor
    showChevron: false
    trailingIconSource: signedIn ? "" : "qrc:/icons/lock.svg"
    trailingIconTint: Theme.iconDisabledColor
    trailingIconSize: 16
    trailingIconObjectName: "uploadLogsLock"

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.hoverBackgroundColor

        AppIcon {
            objectName: "uploadLogsIcon"
            anchors.centerIn: parent
            width: 20
            height: 20
            visible: !row.uploading
            source: "qrc:/icons/upload.svg"
            tint: row.signedIn ? Theme.iconColor : Theme.iconDisabledColor
        }

        BusyIndicator {
            objectName: "uploadLogsBusy"
            anchors.centerIn: parent
            width: 22
            height: 22
            padding: 0
            running: row.uploading && row.visible
            visible: running
            palette.dark: Theme.accentColor
        }
    }
}
