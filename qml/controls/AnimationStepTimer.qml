import QtQuick

// Drives an animation drawn in steps: while `active`, reports the ms since it became active,
// 25 times a second on the wall clock's 40 ms grid. Every stepped animation shares that grid,
// so those shown together change in the same frame and the window, which without a GPU costs
// most of the work to redraw, is redrawn once per step for all of them.
Timer {
    id: stepTimer
    property bool active: false
    readonly property int stepInterval: 40
    property double startedAt: -1
    signal stepped(double elapsed)

    repeat: false

    // To the next point of the grid; one almost due is left for the next, so that a timer
    // running a little early does not step twice in a row.
    function scheduleNext() {
        const left = stepInterval - Date.now() % stepInterval
        interval = left < stepInterval / 4 ? left + stepInterval : left
        restart()
    }
    function begin() {
        startedAt = Date.now()
        stepped(0)
        scheduleNext()
    }

    onActiveChanged: {
        if (active) {
            begin()
        } else {
            stop()
            startedAt = -1
        }
    }
    Component.onCompleted: if (active) begin()
    onTriggered: {
        if (!active)
            return
        stepped(Math.max(0, Date.now() - startedAt))
        scheduleNext()
    }
}
