import QtQuick
import appclient

// The round selection mark of the store's option rows and of the traffic reset card.
Rectangle {
    property bool checked: false
    property int iconSize: 13

    implicitWidth: 24
    implicitHeight: 24
    radius: 12
    color: checked ? Theme.accentColor : "transparent"
    border.width: 1.5
    border.color: checked ? Theme.accentColor : Theme.selectionOutlineColor

    AppIcon {
        anchors.centerIn: parent
        width: parent.iconSize
        height: width
        visible: parent.checked
        source: "qrc:/icons/check.svg"
        tint: "white"
    }
}
