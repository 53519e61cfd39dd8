import QtQuick
import Qt5Compat.GraphicalEffects

// A black monochrome SVG from :/icons drawn in one tint colour.
Item {
    id: appIcon

    property alias source: img.source
    property color tint: Theme.iconColor

    implicitWidth: 22
    implicitHeight: 22

    Image {
        id: img
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        smooth: true
        visible: false
        sourceSize.width: Math.floor(appIcon.width * 2)
        sourceSize.height: Math.floor(appIcon.height * 2)
    }

    ColorOverlay {
        objectName: "iconOverlay"
        anchors.fill: img
        source: img
        color: appIcon.tint
        cached: false
    }
}
