import QtQuick
import QtQuick.Shapes
import appclient

// The arc that sweeps around the power control: looping while `spinning` (a connect or
// disconnect runs), or once as the reconnect flash after a route switch. `flashing` is
// true from the flash's start until its sweep completes.
Shape {
    id: ring
    objectName: "powerProgressRing"

    property bool spinning: false
    property real sweepDeg: 0
    property bool flashing: false

    // Starts the reconnect flash.
    function flash() { reconnectFlashAnim.restart() }
    // Ends a running flash at once (a connection transition takes over).
    function stopFlash() {
        if (!reconnectFlashAnim.running)
            return
        reconnectFlashAnim.stop()
        flashing = false
    }

    width: 214
    height: 214
    antialiasing: true
    layer.enabled: true
    layer.samples: 4
    visible: spinning || flashing || powerProgressArc.sweepAngle > 0

    ShapePath {
        strokeColor: Theme.successColor
        strokeWidth: 4
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        PathAngleArc {
            id: powerProgressArc
            objectName: "powerProgressArc"
            centerX: 107
            centerY: 107
            radiusX: 102
            radiusY: 102
            startAngle: -90
            sweepAngle: ring.sweepDeg
        }
    }

    SequentialAnimation {
        id: powerProgressAnim
        objectName: "powerProgressAnim"
        loops: Animation.Infinite
        running: ring.spinning
        PropertyAction { target: ring; property: "sweepDeg"; value: 0 }
        NumberAnimation { target: ring; property: "sweepDeg"; from: 0; to: 360; duration: 1500; easing.type: Easing.InOutCubic }
        PauseAnimation { duration: 200 }
        onRunningChanged: {
            if (!running && !reconnectFlashAnim.running)
                ring.sweepDeg = 0
        }
    }

    SequentialAnimation {
        id: reconnectFlashAnim
        objectName: "reconnectFlashAnim"
        ScriptAction {
            script: {
                ring.flashing = true
                ring.sweepDeg = 0
            }
        }
        NumberAnimation { target: ring; property: "sweepDeg"; from: 0; to: 360; duration: 1500; easing.type: Easing.InOutCubic }
        ScriptAction { script: ring.flashing = false }
        NumberAnimation { target: ring; property: "sweepDeg"; from: 360; to: 0; duration: 180; easing.type: Easing.OutCubic }
    }
}
