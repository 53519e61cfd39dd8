import QtQuick
import appclient

// The ring a control shows while it holds the focus and the keyboard is in use: reached with
// Tab or Backtab, or moved there by the program after a key press (a sheet that focuses its
// first control as it opens). A pointer click shows none. Put it inside the control's
// background (or the item it outlines).
// Two bands: the outer in the ring colour, which stands out from the page, and the inner in
// the page colour, which keeps the ring apart from a filled control it surrounds.
Rectangle {
    id: ring
    // The control whose keyboard focus the ring shows.
    property Item control: null
    property real cornerRadius: 0
    // Over a coloured backdrop (the connect control's halo) a stronger Theme colour reads better.
    property color ringColor: Theme.focusRingColor
    property color gapColor: Theme.focusRingGapColor
    readonly property int bandWidth: 2
    // Controls tell keyboard focus by visualFocus (a PressArea's is its active focus); a focus
    // the program moved is shown too while the keyboard is in use.
    readonly property bool shown: control !== null
                                  && (control.visualFocus === true || (control.activeFocus && KeyboardUse.active))

    anchors.fill: parent
    anchors.margins: -2 * bandWidth
    radius: cornerRadius > 0 ? Math.max(0, cornerRadius - anchors.leftMargin) : 0
    color: "transparent"
    border.width: bandWidth
    border.color: ringColor
    visible: shown

    Rectangle {
        objectName: "focusRingGap"
        anchors.fill: parent
        anchors.margins: ring.bandWidth
        radius: ring.radius > 0 ? Math.max(0, ring.radius - ring.bandWidth) : 0
        color: "transparent"
        border.width: ring.bandWidth
        border.color: ring.gapColor
    }
}
