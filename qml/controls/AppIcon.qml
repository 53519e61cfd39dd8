import QtQuick
import appclient

// A black monochrome SVG from :/icons drawn in one tint colour.
Item {
    id: appIcon

    property alias source: img.source
    property alias tint: img.tint

    implicitWidth: 22
    implicitHeight: 22

    // Rasterised at twice the item's size, so the icon stays sharp on scaled screens.
    TintedIcon {
        id: img
        objectName: "iconImage"
        anchors.fill: parent
        tint: Theme.iconColor
        sourceSize.width: Math.floor(appIcon.width * 2)
        sourceSize.height: Math.floor(appIcon.height * 2)
    }
}
