import QtQuick

// The animated backdrop behind a power control: two discs and two drifting blobs.
Item {
    id: halo
    property color discColor: Theme.accentColor
    property color softColor: "transparent"
    property color shadowColor: "transparent"
    property real discOpacity: 0.10
    property real shadowOpacity: 0.16
    property real innerDiscOpacity: 0.09
    property real driftA: 0.0
    property real driftB: 0.0
    property real breathe: 0.0
    // The drift runs only while it can be seen: the item shown, in a window that is on the
    // screen (not minimised, not hidden to the tray).
    readonly property bool animating: visible && Window.window !== null && Window.visibility !== Window.Hidden
                                      && Window.visibility !== Window.Minimized
    width: 252
    height: 252

    SequentialAnimation on driftA {
        loops: Animation.Infinite
        running: halo.animating
        NumberAnimation { from: 0; to: 1; duration: 2200; easing.type: Easing.InOutSine }
        NumberAnimation { from: 1; to: 0; duration: 2200; easing.type: Easing.InOutSine }
    }
    SequentialAnimation on driftB {
        loops: Animation.Infinite
        running: halo.animating
        NumberAnimation { from: 0; to: 1; duration: 2800; easing.type: Easing.InOutSine }
        NumberAnimation { from: 1; to: 0; duration: 2800; easing.type: Easing.InOutSine }
    }
    SequentialAnimation on breathe {
        loops: Animation.Infinite
        running: halo.animating
        NumberAnimation { from: 0; to: 1; duration: 1800; easing.type: Easing.InOutSine }
        NumberAnimation { from: 1; to: 0; duration: 1800; easing.type: Easing.InOutSine }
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

