import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The diagnostics row: asks for a log upload. Greyed with a lock while signed out, busy
// while an upload runs; enabled only when an upload can start.
Button {
    id: row

    property bool signedIn: false
    property bool uploading: false
    property color backgroundColor: "transparent"
    property int rowHeight: 64

    width: parent ? parent.width : implicitWidth
    implicitHeight: rowHeight
    leftPadding: 12
    rightPadding: 12
    enabled: signedIn && !uploading
    hoverEnabled: enabled
    text: Translations.t(uploading ? "uploading_logs" : "upload_logs")

    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()

    background: Rectangle {
        radius: Theme.menuItemRadius - 4
        color: row.backgroundColor
        Behavior on color { ColorAnimation { duration: 120 } }
        FocusRing { control: row; cornerRadius: Theme.menuItemRadius - 4 }
    }

    contentItem: RowLayout {
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 42
            Layout.preferredHeight: 42
            Layout.alignment: Qt.AlignVCenter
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

        Text {
            objectName: "uploadLogsLabel"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: row.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.bodyFontSize
            font.weight: Theme.bodyFontWeight
            color: row.signedIn ? Theme.textColor : Theme.iconDisabledColor
        }

        AppIcon {
            objectName: "uploadLogsLock"
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Layout.alignment: Qt.AlignVCenter
            visible: !row.signedIn
            source: "qrc:/icons/lock.svg"
            tint: Theme.iconDisabledColor
        }
    }

    HoverHandler {
        enabled: row.enabled
        cursorShape: Qt.PointingHandCursor
    }
}
