import QtQuick
import QtQuick.Controls
import appclient

// A busy indicator drawn as the standard one: ten dots in a ring, filling one after another
// and emptying again, a dot every 100 ms. The picture only changes at those steps, so it is
// not redrawn at the display's rate; each redraw costs the whole window without a GPU.
BusyIndicator {
    id: busyIndicator

    contentItem: Item {
        id: ring
        implicitWidth: 48
        implicitHeight: 48
        opacity: busyIndicator.running ? 1 : 0
        Behavior on opacity { OpacityAnimator { duration: 250 } }

        readonly property int dots: 10
        readonly property int stepDuration: 100
        readonly property real size: Math.min(width, height)
        readonly property int dotRadius: Math.floor(size / 12)
        readonly property bool animating: busyIndicator.running && busyIndicator.visible
                                          && Window.window !== null && Window.visibility !== Window.Hidden
                                          && Window.visibility !== Window.Minimized
        // Which of the cycle's steps is shown: up to `dots` filling, then as many emptying.
        property int step: 0

        function filled(index) {
            return step < dots ? index <= step : index > step - dots
        }

        // The ring's steps are shown at the steps shared by every stepped animation, so that
        // the window is not drawn again between them for this ring alone.
        AnimationStepTimer {
            active: ring.animating
            onStepped: elapsed => ring.step = Math.floor(elapsed / ring.stepDuration) % (2 * ring.dots)
        }

        Repeater {
            model: ring.dots
            Rectangle {
                required property int index
                readonly property real angle: 2 * Math.PI * index / ring.dots
                readonly property real distance: ring.size / 2 - ring.dotRadius
                x: (ring.width - ring.size) / 2 + distance + distance * Math.sin(angle)
                y: (ring.height - ring.size) / 2 + distance - distance * Math.cos(angle)
                width: 2 * ring.dotRadius
                height: width
                radius: ring.dotRadius
                antialiasing: true
                color: ring.filled(index) ? busyIndicator.palette.dark : "transparent"
                border.color: busyIndicator.palette.dark
                border.width: Math.max(1, Math.ceil(ring.dotRadius / 8))
            }
        }
    }
}
