import QtQuick
import appclient

// Turns a pull past the top of a Flickable into refreshRequested(); the host does the refresh.
Item {
    id: pullToRefresh

    property var targetFlickable: null
    property bool refreshing: false
    property real minimumTriggerDistance: 72

    readonly property real triggerDistance: Math.max(minimumTriggerDistance, height / 6)
    readonly property real restingContentY: targetFlickable ? (Number(targetFlickable.originY) || 0) : 0
    readonly property real pullDistance: targetFlickable
        ? Math.max(0, restingContentY - (Number(targetFlickable.contentY) || 0)) : 0
    readonly property real progress: Math.min(1, pullDistance / triggerDistance)
    readonly property real indicatorTopOffset: 10 + progress * 28

    property bool pulledDuringDrag: false
    property bool triggerArmed: false

    signal refreshRequested()

    anchors.fill: parent
    z: 70
    visible: enabled && !refreshing && pullDistance > 2

    function configureTarget() {
        if (!targetFlickable)
            return
        try {
            targetFlickable.boundsBehavior = Flickable.DragOverBounds
        } catch (error) {
            // A target without boundsBehavior simply keeps its own.
        }
    }

    onTargetFlickableChanged: Qt.callLater(configureTarget)
    Component.onCompleted: configureTarget()
    onProgressChanged: iconCanvas.requestPaint()
    onRefreshingChanged: iconCanvas.requestPaint()

    Connections {
        target: pullToRefresh.targetFlickable
        ignoreUnknownSignals: true

        function onDraggingChanged() {
            if (!pullToRefresh.enabled || !pullToRefresh.targetFlickable) {
                pullToRefresh.pulledDuringDrag = false
                return
            }
            if (pullToRefresh.targetFlickable.dragging) {
                pullToRefresh.pulledDuringDrag = pullToRefresh.pullDistance > 0
                pullToRefresh.triggerArmed = pullToRefresh.progress >= 1
                return
            }
            if (pullToRefresh.pulledDuringDrag && !pullToRefresh.refreshing && pullToRefresh.triggerArmed)
                pullToRefresh.refreshRequested()
            pullToRefresh.pulledDuringDrag = false
            pullToRefresh.triggerArmed = false
        }

        function onContentYChanged() {
            if (pullToRefresh.enabled && pullToRefresh.targetFlickable && pullToRefresh.targetFlickable.dragging) {
                pullToRefresh.pulledDuringDrag = pullToRefresh.pullDistance > 0
                if (pullToRefresh.progress >= 1)
                    pullToRefresh.triggerArmed = true
            }
            iconCanvas.requestPaint()
        }
    }

    Item {
        id: indicator
        objectName: "indicator"
        width: 44
        height: 44
        anchors.horizontalCenter: parent.horizontalCenter
        y: pullToRefresh.indicatorTopOffset
        opacity: 0.45 + pullToRefresh.progress * 0.55
        scale: 0.90 + pullToRefresh.progress * 0.10

        Behavior on y {
            enabled: !pullToRefresh.targetFlickable || !pullToRefresh.targetFlickable.dragging
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }
        Behavior on opacity { NumberAnimation { duration: 120 } }
        Behavior on scale { NumberAnimation { duration: 120 } }

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            radius: width / 2
            color: "#000000"
            opacity: Theme.darkMode ? 0.24 : 0.12
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.elevatedSurfaceColor
            border.width: 1
            border.color: Theme.hairlineColor
        }
        Canvas {
            id: iconCanvas
            objectName: "iconCanvas"
            anchors.fill: parent
            antialiasing: true
            onPaint: {
                const ctx = getContext("2d")
                ctx.clearRect(0, 0, width, height)
                const cx = width / 2
                const cy = height / 2
                const radius = Math.min(width, height) / 2 - 11
                ctx.lineWidth = 3
                ctx.lineCap = "round"
                const track = Theme.dividerColor
                ctx.strokeStyle = Qt.rgba(track.r, track.g, track.b, 0.58)
                ctx.beginPath()
                ctx.arc(cx, cy, radius, 0, 2 * Math.PI, false)
                ctx.stroke()
                const accent = Theme.accentColor
                const p = pullToRefresh.progress
                ctx.strokeStyle = Qt.rgba(accent.r, accent.g, accent.b, 0.35 + p * 0.65)
                ctx.beginPath()
                const start = -Math.PI / 2
                ctx.arc(cx, cy, radius, start, start + 2 * Math.PI * Math.max(0.08, p) * 0.94, false)
                ctx.stroke()
            }
        }
    }
}
