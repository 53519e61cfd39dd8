import QtQuick
import appclient

// The pointer area of a custom control (a card, a row, a round button), made a control of
// its own: Tab reaches it while it is enabled and visible, Space and Enter press it as a
// click does, and the accessibility press action too. All of them arrive as activated(). A
// FocusRing given this area as `control` shows while it holds the keyboard focus (a click
// does not focus it). Unlike a bare MouseArea, whose `enabled` only stops the pointer, a
// disabled PressArea is disabled for the keyboard and the accessibility bus as well.
Item {
    id: area

    property alias hoverEnabled: mouse.hoverEnabled
    property alias cursorShape: mouse.cursorShape
    property alias acceptedButtons: mouse.acceptedButtons
    readonly property alias pressed: mouse.pressed
    readonly property alias containsMouse: mouse.containsMouse
    // Keyboard focus, under the name the controls use for it.
    readonly property bool visualFocus: activeFocus
    signal activated()

    activeFocusOnTab: true
    Accessible.focusable: true
    Accessible.onPressAction: if (area.enabled) area.activated()
    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            area.activated()
        }
    }

    // The pointer half of the control, kept off the accessibility bus so that the control
    // appears there once. It carries no name of its own: an ignored item still announces each
    // change of its name, which would tell every change of the control's name twice.
    MouseArea {
        id: mouse
        anchors.fill: parent
        onClicked: area.activated()
        Accessible.ignored: true
    }
}
