import QtQuick
import appclient

// The animated backdrop behind a power control: two discs and two drifting blobs.
Item {
    id: halo
    property color discColor: Theme.accentColor
    property color softColor: "transparent"
    property color shadowColor: "transparent"
    property real discOpacity: 0.10
    property real shadowOpacity: 0.16
    property real innerDiscOpacity: 0.09
    // Each number loops endlessly from 0 to 1 and back, easing in and out along a sine, over
    // these times each way.
    property real driftA: 0.0
    property real driftB: 0.0
    property real breathe: 0.0
    readonly property int driftADuration: 2200
    readonly property int driftBDuration: 2800
    readonly property int breatheDuration: 1800
    // The drift runs only while it can be seen: the item shown, in a window that is on the
    // screen (not minimised, not hidden to the tray).
    readonly property bool animating: visible && Window.window !== null && Window.visibility !== Window.Hidden
                                      && Window.visibility !== Window.Minimized
    width: 252
    height: 252

    // The value of a loop `elapsed` ms after it started: up and down again, eased in and out.
    function loopValue(elapsed, duration) {
        const cycle = elapsed % (2 * duration)
        const progress = cycle < duration ? cycle / duration : 2 - cycle / duration
        return (1 - Math.cos(Math.PI * progress)) / 2
    }

    // The drift moves the shapes by less than a pixel per step at 25 steps a second. Each step
    // redraws the whole window, which without a GPU is most of what the home page costs;
    // stepping at the display's rate would draw the same slow path at twice the cost. Like an
    // animation started again, the loops begin anew at 0.
    AnimationStepTimer {
        id: drift
        active: halo.animating
        onStepped: elapsed => {
            halo.driftA = halo.loopValue(elapsed, halo.driftADuration)
            halo.driftB = halo.loopValue(elapsed, halo.driftBDuration)
            halo.breathe = halo.loopValue(elapsed, halo.breatheDuration)
        }
    }

    Rectangle {
        width: 230 + 10 * halo.breathe
        height: width
        radius: width / 2
        anchors.centerIn: parent
        color: halo.discColor
        opacity: halo.discOpacity
    }
    Rectangle {
        x: 22 + 14 * halo.driftA
        y: 34 - 8 * halo.breathe
        width: 214
        height: 186
        radius: 93
        rotation: 18
        color: halo.softColor
        opacity: 0.24
    }
    Rectangle {
        x: 16 - 18 * halo.driftB
        y: 20 + 10 * halo.driftA
        width: 196
        height: 220
        radius: 98
        rotation: -20
        color: halo.shadowColor
        opacity: halo.shadowOpacity
    }
    Rectangle {
        x: 32 - 10 * halo.breathe
        y: 30 + 8 * halo.driftB
        width: 188
        height: 188
        radius: 94
        color: halo.discColor
        opacity: halo.innerDiscOpacity
    }
}
