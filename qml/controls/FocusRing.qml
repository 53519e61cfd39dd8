import QtQuick
import appclient

// The ring a control shows while it holds keyboard focus (Tab, Backtab); a pointer click
// shows none. Put it inside the control's background (or the item it outlines).
Rectangle {
    id: ring
    // The control whose keyboard focus the ring shows.
    property Item control: null
    property real cornerRadius: 0
    // Over a coloured backdrop (the connect control's halo) a stronger Theme colour reads better.
    property color ringColor: Theme.focusRingColor
    // Controls tell keyboard focus by visualFocus; a PressArea's is its active focus.
    readonly property bool shown: control !== null && control.visualFocus === true

    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius > 0 ? cornerRadius + 3 : 0
    color: "transparent"
    border.width: 2
    border.color: ringColor
    visible: shown
}
