import QtQuick
import appclient

// The round power control: corona, tap ring and flash, the icon, hover growth and the
// tap pulse. `namePrefix` names its parts ("power" on the card, "emptyPower" in the empty state).
// On the accessibility bus it is a toggle button named `accessibleName`, checked while `checked`
// (connected). A screen reader says neither a new name of the control it is on nor a push
// button's new checked state, so every new status it shows is also said by a notice.
Item {
    id: control
    property string namePrefix: "power"
    property color softColor: "transparent"
    property bool interactive: true
    property bool pointing: true
    property string accessibleName: ""
    property bool checked: false
    readonly property alias button: powerButton
    readonly property alias pulseAnimation: powerPulse
    default property alias extraContent: extraLayer.data
    signal activated()

    function pulse() { powerPulse.restart() }

    objectName: namePrefix + "Cluster"
    width: 214
    height: 214

    Rectangle {
        objectName: control.namePrefix + "Corona"
        width: 200
        height: 200
        radius: 100
        anchors.centerIn: parent
        color: control.softColor
        opacity: 0.30
    }

    Item {
        id: extraLayer
        anchors.fill: parent
    }

    Rectangle {
        id: powerButton
        objectName: control.namePrefix + "Button"
        readonly property real hoverScale: powerMouseArea.containsMouse && powerMouseArea.enabled ? 1.08 : 1.0
        width: 132
        height: 132
        radius: 66
        anchors.centerIn: parent
        color: "transparent"
        onHoverScaleChanged: if (!powerPulse.running) scale = hoverScale
        Behavior on scale {
            enabled: !powerPulse.running
            NumberAnimation { duration: 140; easing.type: Easing.OutBack }
        }

        Rectangle {
            id: powerTapRing
            objectName: control.namePrefix + "TapRing"
            width: 132
            height: 132
            radius: 66
            anchors.centerIn: parent
            color: "transparent"
            border.width: 2
            border.color: control.softColor
            opacity: 0.0
            scale: 0.86
        }
        Rectangle {
            id: powerTapFlash
            objectName: control.namePrefix + "TapFlash"
            width: 132
            height: 132
            radius: 66
            anchors.centerIn: parent
            color: control.softColor
            opacity: 0.0
            scale: 0.78
        }
        AppIcon {
            width: 64
            height: 64
            anchors.centerIn: parent
            source: "qrc:/icons/connect.svg"
            tint: "white"
        }
        PressArea {
            id: powerMouseArea
            objectName: control.namePrefix + "MouseArea"
            anchors.fill: parent
            hoverEnabled: true
            enabled: control.interactive
            cursorShape: control.pointing ? Qt.PointingHandCursor : Qt.ArrowCursor
            Accessible.role: Accessible.Button
            Accessible.name: control.accessibleName
            Accessible.checkable: true
            Accessible.checked: control.checked
            onActivated: control.activated()
        }
        FocusRing {
            objectName: control.namePrefix + "FocusRing"
            control: powerMouseArea
            cornerRadius: 66
            ringColor: Theme.textColor
            border.width: 3
        }
    }

    LiveNotice {
        objectName: control.namePrefix + "StatusNotice"
        text: control.accessibleName
        followText: control.visible
    }

    ParallelAnimation {
        id: powerPulse
        objectName: control.namePrefix + "Pulse"
        NumberAnimation { target: powerTapRing; property: "opacity"; from: 0.95; to: 0; duration: 620; easing.type: Easing.OutCubic }
        NumberAnimation { target: powerTapRing; property: "scale"; from: 0.78; to: 1.42; duration: 620; easing.type: Easing.OutCubic }
        SequentialAnimation {
            NumberAnimation { target: powerButton; property: "scale"; to: 0.92; duration: 90; easing.type: Easing.OutCubic }
            NumberAnimation { target: powerButton; property: "scale"; to: powerButton.hoverScale; duration: 260; easing.type: Easing.OutBack }
        }
        SequentialAnimation {
            ParallelAnimation {
                NumberAnimation { target: powerTapFlash; property: "opacity"; from: 0; to: 0.52; duration: 80; easing.type: Easing.OutCubic }
                NumberAnimation { target: powerTapFlash; property: "scale"; from: 0.78; to: 1.04; duration: 120; easing.type: Easing.OutCubic }
            }
            ParallelAnimation {
                NumberAnimation { target: powerTapFlash; property: "opacity"; to: 0; duration: 420; easing.type: Easing.OutCubic }
                NumberAnimation { target: powerTapFlash; property: "scale"; to: 1.22; duration: 420; easing.type: Easing.OutCubic }
            }
        }
        onFinished: {
            powerTapRing.opacity = 0
            powerTapRing.scale = 0.86
            powerTapFlash.opacity = 0
            powerTapFlash.scale = 0.78
            powerButton.scale = powerButton.hoverScale
        }
    }
}
