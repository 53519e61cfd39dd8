import QtQuick
import QtQuick.Controls
import appclient

// A progress bar drawn as the standard one, whose indeterminate blocks (four of them gliding in,
// resting in the middle and gliding out every four seconds) move in steps at a modest rate
// instead of at the display's. Each step redraws the whole window, which without a GPU costs
// several times what the bar itself shows.
ProgressBar {
    id: progressBar

    contentItem: Item {
        id: track
        implicitWidth: 116
        implicitHeight: 6
        scale: progressBar.mirrored ? -1 : 1
        clip: progressBar.indeterminate

        readonly property int blocks: 4
        readonly property int blockWidth: 16
        readonly property int blockRestingSpacing: 4
        readonly property int blockMovingSpacing: 48
        readonly property int blockSpan: blocks * (blockWidth + blockRestingSpacing) - blockRestingSpacing
        readonly property int cycleDuration: 4000
        readonly property int restStart: cycleDuration * 0.4
        readonly property int restEnd: cycleDuration * 0.6
        readonly property bool animating: progressBar.visible && progressBar.indeterminate
                                          && Window.window !== null && Window.visibility !== Window.Hidden
                                          && Window.visibility !== Window.Minimized
        // Milliseconds into the current cycle.
        property int phase: 0

        function startX(index) {
            return (index + 1) * -blockWidth - index * blockMovingSpacing
        }
        function restX(index) {
            return (width - blockSpan) / 2 + index * (blockWidth + blockRestingSpacing)
        }
        function endX(index) {
            return width - startX(blocks - 1 - index) - blockWidth
        }
        // Where a block is `phase` ms into a cycle: gliding in to rest, resting, gliding out.
        function blockX(index, phase) {
            const rest = restX(index)
            if (phase < restStart) {
                const progress = phase / restStart
                return Math.min(startX(index) + width * progress * progress * restStart / 1000, rest)
            }
            if (phase < restEnd)
                return rest
            // The way in, mirrored: the block furthest ahead leaves first, fast, and slows down.
            const remaining = 1 - (phase - restEnd) / (cycleDuration - restEnd)
            return Math.max(endX(index) - width * remaining * remaining * (cycleDuration - restEnd) / 1000, rest)
        }

        AnimationStepTimer {
            active: track.animating
            onStepped: elapsed => track.phase = elapsed % track.cycleDuration
        }

        Rectangle {
            visible: !progressBar.indeterminate
            y: (track.height - track.implicitHeight) / 2
            width: progressBar.position * track.width
            height: track.implicitHeight
            color: progressBar.palette.dark
        }
        Repeater {
            model: progressBar.indeterminate ? track.blocks : 0
            Rectangle {
                required property int index
                x: track.blockX(index, track.phase)
                y: (track.height - track.implicitHeight) / 2
                width: track.blockWidth
                height: track.implicitHeight
                color: progressBar.palette.dark
            }
        }
    }
}
