import QtQuick

// The text cursor of a field, drawn as the field's own would be: a bar of the cursor's width in
// the text's colour, blinking at the platform's rate. It stops blinking and stays shown once the
// field has gone some seconds without input, as desktop toolkits do, and blinks again on the
// next key, click or focus. Every blink redraws the whole window, which without a GPU costs as
// much as an animation; a field left focused would otherwise keep the window drawing forever.
// Set as a field's cursorDelegate: the field places it and sizes its height.
Rectangle {
    id: textCursor
    objectName: "textCursor"
    readonly property Item field: parent
    // How long the cursor blinks after the last input before it holds still.
    property int blinkIdleTimeout: 10000
    readonly property int blinkInterval: Qt.styleHints.cursorFlashTime > 0 ? Qt.styleHints.cursorFlashTime / 2 : 0
    // A field on a page that is not shown may keep the focus; its cursor stays out of the
    // picture until the page shows again.
    readonly property bool shown: field !== null && field.cursorVisible && field.visible
    property bool blinkPhaseShown: true

    width: field ? field.cursorRectangle.width : 1
    color: field ? field.color : "black"
    visible: shown && blinkPhaseShown

    // Shows the cursor at once and blinks for another idle period.
    function restartBlinking() {
        blinkPhaseShown = true
        if (!shown)
            return
        idleTimer.restart()
        if (blinkTimer.running)
            blinkTimer.restart()
    }

    onShownChanged: restartBlinking()

    Connections {
        target: textCursor.field
        function onCursorPositionChanged() { textCursor.restartBlinking() }
        function onTextChanged() { textCursor.restartBlinking() }
        function onActiveFocusChanged() { textCursor.restartBlinking() }
    }

    Timer {
        id: blinkTimer
        interval: Math.max(1, textCursor.blinkInterval)
        repeat: true
        running: textCursor.shown && textCursor.blinkInterval > 0 && idleTimer.running
        onTriggered: textCursor.blinkPhaseShown = !textCursor.blinkPhaseShown
        onRunningChanged: if (!running) textCursor.blinkPhaseShown = true
    }

    Timer {
        id: idleTimer
        interval: textCursor.blinkIdleTimeout
        running: textCursor.shown
    }
}
