import QtQuick

// Says `text` (with `description` after it) through the screen reader without taking the
// focus from where the user is. A screen reader speaks a notification of the accessibility bus
// as it becomes showing; it does not speak a text or an alert that merely appears, a text that
// changes, nor a new name of the control it is on. So `announce()` brings this notification
// into view (out of it and back when it is already there) and takes it away again once it has
// been read; it draws nothing and takes no focus. With `followText` it says by itself every
// new text that is not empty, from the first change after it was made (the text it is made
// with is read with its page).
Item {
    id: notice

    property string text: ""
    property string description: ""
    property bool followText: false
    // How long it stays in view, long enough for a busy screen reader to ask for its name.
    property int holdMs: 4000
    property bool speaking: false
    property bool made: false

    function announce() {
        speaking = false
        if (text === "")
            return
        Qt.callLater(function () {
            if (notice.text === "")
                return
            notice.speaking = true
            holdTimer.restart()
        })
    }

    // A screen reader takes an item without an area for one that is not on screen.
    width: 1
    height: 1
    visible: speaking
    // Gone with what holds it: it comes back only when it is said again.
    onVisibleChanged: if (!visible) speaking = false
    onTextChanged: if (followText && made) announce()
    Component.onCompleted: made = true

    Accessible.role: Accessible.Notification
    Accessible.name: text
    Accessible.description: description

    Timer {
        id: holdTimer
        interval: notice.holdMs
        onTriggered: notice.speaking = false
    }
}
