import QtQuick
import QtQuick.Controls
import QtTest
import appclient

TestCase {
    id: testCase
    name: "SteppedIndicators"
    width: 440
    height: 300
    visible: true
    when: windowShown

    Component { id: busyComponent; SteppedBusyIndicator { width: 72; height: 72; running: true } }
    Component {
        id: progressComponent
        SteppedProgressBar { width: 280; from: 0; to: 1; indeterminate: true }
    }

    // The indicator, as it animates, and its phase: the busy ring's step, the bar's time into its cycle.
    function test_stepsOnlyWhileShownAndRunning_data() {
        return [
            { tag: "busy indicator", component: busyComponent, phase: "step", stop: { running: false } },
            { tag: "progress bar", component: progressComponent, phase: "phase", stop: { indeterminate: false } }
        ]
    }

    function test_stepsOnlyWhileShownAndRunning(row) {
        const control = createTemporaryObject(row.component, testCase)
        const content = control.contentItem
        const changes = createTemporaryObject(phaseSpy, testCase, { target: content, signalName: row.phase + "Changed" })
        tryVerify(() => changes.count >= 3, 1500, "steps while shown")

        control.visible = false
        wait(50)
        changes.clear()
        wait(400)
        compare(changes.count, 0, "no steps while hidden")

        control.visible = true
        tryVerify(() => changes.count >= 2, 1500, "steps again once shown")
        for (const key in row.stop)
            control[key] = row.stop[key]
        wait(50)
        changes.clear()
        wait(400)
        compare(changes.count, 0, "no steps once stopped")
    }

    Component { id: phaseSpy; SignalSpy {} }

    // The ring fills one dot after another, then empties them in the same order.
    function test_busyRingFillsAndEmpties() {
        const control = createTemporaryObject(busyComponent, testCase)
        const ring = control.contentItem
        const seen = {}
        tryVerify(() => {
            const filled = []
            for (let i = 0; i < ring.dots; ++i)
                filled.push(ring.filled(i) ? 1 : 0)
            seen[ring.step] = filled.join("")
            return Object.keys(seen).length === 2 * ring.dots
        }, 4000, "every step of the cycle shows")
        compare(seen[0], "1000000000")
        compare(seen[4], "1111100000")
        compare(seen[9], "1111111111")
        compare(seen[10], "0111111111")
        compare(seen[18], "0000000001")
        compare(seen[19], "0000000000")
    }

    // The determinate bar fills its share of the track; the indeterminate blocks stay inside it.
    function test_progressBarDrawing() {
        const bar = createTemporaryObject(progressComponent, testCase, { indeterminate: false, value: 0.25 })
        frameWaiter.waitForFrame(bar)
        const image = grabImage(bar)
        const y = Math.round(bar.height / 2)
        verify(Qt.colorEqual(image.pixel(Math.round(bar.width * 0.25) - 3, y), bar.palette.dark), "filled up to the value")
        verify(!Qt.colorEqual(image.pixel(Math.round(bar.width * 0.25) + 3, y), bar.palette.dark), "and no further")
        bar.indeterminate = true
        const track = bar.contentItem
        verify(track.clip, "blocks on their way in or out are cut at the track's ends")
        for (let phase = 0; phase < track.cycleDuration; phase += 200) {
            for (let i = 0; i < track.blocks; ++i) {
                const x = track.blockX(i, phase)
                verify(x >= track.startX(i) && x <= track.endX(i), "block " + i + " at " + phase + " ms")
            }
        }
        compare(track.blockX(0, track.restStart), (track.width - track.blockSpan) / 2, "the blocks rest in the middle")
    }
}
