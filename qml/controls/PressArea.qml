import QtQuick
import appclient

// The pointer area of a custom control (a card, a row, a round button), made a control of
// its own: Tab reaches it while it is enabled and visible, Space and Enter press it as a click does, and
// the accessibility press action too. All of them arrive as activated(). A FocusRing given
// this area as `control` shows while it holds the keyboard focus (a click does not focus it).
MouseArea {
    id: area

    // Keyboard focus, under the name the controls use for it.
    readonly property bool visualFocus: activeFocus
    signal activated()

    activeFocusOnTab: true
    onClicked: area.activated()
    Accessible.onPressAction: if (area.enabled) area.activated()
    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (area.enabled)
                area.activated()
        }
    }
}
