import QtQuick
import appclient
import QtQuick.Controls

// A square button showing one monochrome icon; `accessibleName` says what it does.
ToolButton {
    id: control

    property string iconSource: "qrc:/icons/close.svg"
    property string accessibleName: ""
    property color iconTint: Theme.iconColor
    property int iconSize: 18
    property real cornerRadius: Theme.menuItemRadius

    hoverEnabled: enabled
    opacity: enabled ? 1.0 : 0.55
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        radius: control.cornerRadius
        color: control.down ? Theme.activeBackgroundColor
               : control.hovered ? Theme.hoverBackgroundColor : "transparent"
        Behavior on color { ColorAnimation { duration: 120 } }
        FocusRing { control: control; cornerRadius: control.cornerRadius }
    }

    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            implicitWidth: control.iconSize
            implicitHeight: control.iconSize
            source: control.iconSource
            tint: control.iconTint
        }
    }

    HoverHandler {
        enabled: control.enabled
        cursorShape: Qt.PointingHandCursor
    }
}
