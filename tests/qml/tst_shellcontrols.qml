import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "ShellControls"
    width: 400
    height: 900
    visible: true
    when: windowShown

    Component { id: flashComponent; FlashMessage {} }
    Component { id: iconComponent; AppIcon { source: "qrc:/icons/menu.svg" } }
    Component { id: emojiComponent; EmojiIcon { text: "★"; font.pixelSize: 18 } }
    Component { id: overlayComponent; PageLoadingOverlay {} }
    Component {
        id: flickComponent
        // The control fills the page that holds the view, as the pages place it.
        Item {
            width: 300
            height: 600
            property alias pull: pullControl
            property alias view: view
            Flickable {
                id: view
                anchors.fill: parent
                contentWidth: 300
                contentHeight: 2000
            }
            PullToRefresh {
                id: pullControl
                targetFlickable: view
                property int requests: 0
                onRefreshRequested: requests++
            }
        }
    }

    function cleanup() {
        Theme.darkMode = false
    }

    function test_themeTokensSwitchTogether() {
        Theme.darkMode = false
        compare(String(Theme.authShellColor), "#ffffff")
        compare(String(Theme.authTextColor), "#162132")
        compare(String(Theme.authAccentColor), "#0f71f1")
        Theme.darkMode = true
        compare(String(Theme.authShellColor), "#181818")
        compare(Theme.authTextColor, Theme.textColor)
        compare(String(Theme.authAccentColor), "#0f71f1", "constants keep their value")
        compare(String(Theme.authButtonTextColor), "#ffffff")
    }

    function test_presentationColor_data() {
        return [
            { tag: "null record", record: null, dark: false, expected: "fallback" },
            { tag: "no colour member", record: { name: "x" }, dark: false, expected: "fallback" },
            { tag: "only the other mode", record: { color: { dark: "#111111" } }, dark: false, expected: "fallback" },
            { tag: "empty for this mode", record: { color: { light: "", dark: "#111111" } }, dark: false, expected: "fallback" },
            { tag: "light", record: { color: { light: "#aabbcc", dark: "#111111" } }, dark: false, expected: "#aabbcc" },
            { tag: "dark", record: { color: { light: "#aabbcc", dark: "#111111" } }, dark: true, expected: "#111111" },
        ]
    }

    function test_presentationColor(data) {
        Theme.darkMode = data.dark
        compare(Theme.presentationColor(data.record, "fallback"), data.expected)
    }

    // The grab is composited on the test window's white background: the pixel of column x
    // that lies furthest from white is the most covered one and must carry the tint.
    function mostCoveredPixel(item, x) {
        frameWaiter.waitForFrame(item)
        const image = grabImage(item)
        let best = null
        let bestDistance = -1
        for (let y = 0; y < item.height; ++y) {
            const pixel = image.pixel(x, y)
            const distance = (1 - pixel.r) + (1 - pixel.g) + (1 - pixel.b)
            if (distance > bestDistance) {
                best = pixel
                bestDistance = distance
            }
        }
        return best
    }

    function test_iconTintFollowsThePalette() {
        const icon = createTemporaryObject(iconComponent, testCase, { width: 24, height: 24 })
        compare(String(icon.tint), "#3a4555")
        Theme.darkMode = true
        compare(String(icon.tint), "#f3f7ff")

        icon.tint = "#ff0000"
        const red = mostCoveredPixel(icon, 12)
        verify(red.r > 0.9 && red.g < 0.25 && red.b < 0.25, "drawn in the tint: " + red)

        icon.tint = "#0000ff"
        const blue = mostCoveredPixel(icon, 12)
        verify(blue.b > 0.9 && blue.r < 0.25 && blue.g < 0.25, "recoloured without reloading: " + blue)
        compare(String(grabImage(icon).pixel(1, 1)), "#ffffff", "nothing drawn outside the drawing")
    }

    // The tint is laid over the black drawing as a colour overlay lays it: its alpha mixes
    // the tint into the drawing's own colour, the drawing keeps its coverage.
    function test_iconTranslucentTintMixesIntoTheDrawing() {
        const icon = createTemporaryObject(iconComponent, testCase, { width: 24, height: 24, tint: "#80ff0000" })
        const pixel = mostCoveredPixel(icon, 12)
        // Over the white background a pixel of coverage c shows (1 - c/2, 1 - c, 1 - c).
        const coverage = 1 - pixel.g
        verify(coverage > 0.5, "the drawing covers the pixel: " + pixel)
        verify(Math.abs(pixel.b - pixel.g) < 0.03, "no blue of its own: " + pixel)
        verify(Math.abs(pixel.r - (1 - coverage / 2)) < 0.04, "half the tint over black: " + pixel)
    }

    function test_iconWithoutSourceDrawsNothing() {
        const icon = createTemporaryObject(iconComponent, testCase, { width: 24, height: 24, source: "" })
        frameWaiter.waitForFrame(icon)
        const image = grabImage(icon)
        for (let y = 0; y < 24; y += 3) {
            for (let x = 0; x < 24; x += 3)
                compare(String(image.pixel(x, y)), "#ffffff")
        }
    }

    function test_iconRasterisesAtDoubleSize() {
        const icon = createTemporaryObject(iconComponent, testCase, { width: 18, height: 18 })
        const image = icon.children[0]
        compare(image.sourceSize.width, 36)
        icon.width = 22.25
        icon.height = 22.25
        compare(image.sourceSize.width, 44)
    }

    function test_emojiIconSizeAndCentring() {
        const emoji = createTemporaryObject(emojiComponent, testCase)
        compare(emoji.width, 22)
        compare(emoji.height, 22)
        const glyph = findChild(emoji, "glyph")
        compare(glyph.textFormat, Text.PlainText)
    }

    function test_overlaySwallowsInputOnlyWhileActive() {
        const overlay = createTemporaryObject(overlayComponent, testCase)
        const layer = findChild(overlay.overlayParent, "overlayLayer") || overlay.children[0]
        verify(!layer.visible)
        overlay.active = true
        verify(layer.visible)
        compare(layer.children[0].opacity, 0.62)
        Theme.darkMode = true
        compare(layer.children[0].opacity, 0.56)
    }

    function test_flashWidth_data() {
        return [ { tag: "400 wide", parentWidth: 400, width: 368 }, { tag: "472 wide", parentWidth: 472, width: 440 },
                 { tag: "600 wide", parentWidth: 600, width: 440 } ]
    }

    function test_flashWidth(data) {
        const host = createTemporaryQmlObject("import QtQuick; Item { width: " + data.parentWidth + "; height: 300 }", testCase)
        const flash = createTemporaryObject(flashComponent, host)
        compare(flash.width, data.width)
    }

    function test_flashShowsReplacesAndHides() {
        const flash = createTemporaryObject(flashComponent, testCase, { displayDuration: 600 })
        verify(!flash.visible)
        flash.showSuccess("Saved", "")
        verify(flash.active)
        compare(findChild(flash, "flashText").visible, false, "an empty message takes no space")
        tryCompare(flash, "y", 16, 1000)
        wait(300)
        flash.showError("Failed", "Details")
        compare(flash.success, false)
        compare(flash.title, "Failed")
        compare(flash.y, 16, "no second slide-in")
        wait(450)
        verify(flash.active, "the timer restarted with the latest call")
        tryCompare(flash, "active", false, 1000)
        tryCompare(flash, "visible", false, 1000)
    }

    function test_flashKeepsBlankTexts() {
        const flash = createTemporaryObject(flashComponent, testCase)
        flash.showSuccess(undefined, null)
        compare(flash.title, "")
        compare(flash.message, "")
        verify(flash.active)
        verify(!flash.enabled, "clicks pass through")
    }

    function test_pullTriggerDistance_data() {
        return [ { tag: "600 high", h: 600, distance: 100 }, { tag: "300 high", h: 300, distance: 72 },
                 { tag: "900 high", h: 900, distance: 150 } ]
    }

    function test_pullTriggerDistance(data) {
        const page = createTemporaryObject(flickComponent, testCase, { height: data.h })
        compare(page.pull.triggerDistance, data.distance)
    }

    function dragDown(flick, distance, backTo) {
        const x = flick.width / 2
        mousePress(flick, x, 20)
        for (let y = 20; y <= 20 + distance + 40; y += 10)
            mouseMove(flick, x, y)
        if (backTo !== undefined)
            for (let y = 20 + distance + 40; y >= 20 + backTo; y -= 10)
                mouseMove(flick, x, y)
        mouseRelease(flick, x, backTo !== undefined ? 20 + backTo : 20 + distance + 40)
    }

    function settle(flick) {
        flick.cancelFlick()
        flick.contentY = 0
        wait(20)
    }

    function test_pullFiresOnlyPastTheTrigger() {
        const page = createTemporaryObject(flickComponent, testCase, { height: 600 })
        const flick = page.view
        wait(20)
        compare(flick.boundsBehavior, Flickable.DragOverBounds)
        dragDown(flick, 240)
        compare(page.pull.requests, 1)
        settle(flick)

        // A short pull fires nothing.
        dragDown(flick, 20)
        compare(page.pull.requests, 1)
        settle(flick)

        // Past the trigger and back to a short pull still fires.
        dragDown(flick, 240, 60)
        compare(page.pull.requests, 2)
        settle(flick)

        // Back to rest before letting go: nothing.
        dragDown(flick, 240, 0)
        compare(page.pull.requests, 2)
        settle(flick)

        // Refreshing blocks it, and disabled hides it.
        page.pull.refreshing = true
        dragDown(flick, 240)
        compare(page.pull.requests, 2)
        verify(!page.pull.visible)
    }
}
