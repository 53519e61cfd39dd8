import QtQuick
import QtQuick.Controls
import QtTest
import appclient

// The shared controls: activation by Space and Enter, the keyboard focus ring, accessible
// roles and names, the dialog card's Escape, the colour on an accent fill.
TestCase {
    id: testCase
    name: "SharedControls"
    width: 400
    height: 600
    visible: true
    when: windowShown

    Component { id: filledComponent; FilledButton { text: "Go"; width: 160; height: 44 } }
    Component { id: outlinedComponent; OutlinedButton { text: "Later"; width: 160; height: 44 } }
    Component { id: iconComponent; IconButton { accessibleName: "Close"; width: 40; height: 40 } }
    Component {
        id: rowComponent
        ListRowButton { text: "Language"; valueText: "English"; iconSource: "qrc:/icons/globe.svg"; width: 300 }
    }
    Component {
        id: cardComponent
        DialogCard {
            title: "Notice"
            closeButtonName: "cardClose"
            Text { objectName: "cardBody"; text: "Body" }
        }
    }
    Component { id: buttonsComponent; DialogButtons { width: 300; confirmText: "Buy"; cancelText: "Not now" } }
    Component { id: flagComponent; FlagImage { width: 22; height: 16 } }
    Component {
        id: pairComponent
        Column {
            property alias first: first
            property alias second: second
            FilledButton { id: first; text: "First"; width: 120; height: 44 }
            OutlinedButton { id: second; text: "Second"; width: 120; height: 44 }
        }
    }
    SignalSpy { id: clickSpy; signalName: "clicked" }

    function cleanup() {
        Theme.darkMode = false
        clickSpy.clear()
    }

    function ringOf(control) {
        const ring = findRing(control.background)
        verify(ring, "the control draws a focus ring")
        return ring
    }
    function findRing(item) {
        if (!item)
            return null
        if (item.hasOwnProperty("shown") && item.hasOwnProperty("control"))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findRing(item.children[i])
            if (found)
                return found
        }
        return null
    }

    function test_onAccentColour() {
        Theme.darkMode = false
        compare(String(Theme.onAccentColor), "#ffffff")
        Theme.darkMode = true
        compare(String(Theme.onAccentColor), "#0b1322")
        const button = createTemporaryObject(filledComponent, testCase)
        compare(findChild(button, "buttonLabel").color, Theme.onAccentColor)
    }

    function test_buttonsActivateFromKeyboard_data() {
        return [
            { tag: "filled, space", component: filledComponent, key: Qt.Key_Space },
            { tag: "filled, return", component: filledComponent, key: Qt.Key_Return },
            { tag: "filled, enter", component: filledComponent, key: Qt.Key_Enter },
            { tag: "outlined, space", component: outlinedComponent, key: Qt.Key_Space },
            { tag: "outlined, return", component: outlinedComponent, key: Qt.Key_Return },
            { tag: "icon, space", component: iconComponent, key: Qt.Key_Space },
            { tag: "icon, return", component: iconComponent, key: Qt.Key_Return },
            { tag: "row, space", component: rowComponent, key: Qt.Key_Space },
            { tag: "row, enter", component: rowComponent, key: Qt.Key_Enter }
        ]
    }
    function test_buttonsActivateFromKeyboard(data) {
        const control = createTemporaryObject(data.component, testCase)
        clickSpy.target = control
        control.forceActiveFocus(Qt.TabFocusReason)
        verify(control.activeFocus)
        keyClick(data.key)
        compare(clickSpy.count, 1)
        compare(control.Accessible.role, Accessible.Button)
        verify(control.Accessible.name !== "")
    }

    function test_disabledButtonIgnoresKeys() {
        const control = createTemporaryObject(filledComponent, testCase, { enabled: false })
        clickSpy.target = control
        control.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Space)
        compare(clickSpy.count, 0)
        compare(control.background.color, Theme.authButtonDisabledColor)
    }

    function test_focusRingFollowsKeyboardFocusOnly() {
        const pair = createTemporaryObject(pairComponent, testCase)
        const firstRing = ringOf(pair.first)
        const secondRing = ringOf(pair.second)
        mouseClick(pair.first)
        verify(pair.first.activeFocus)
        verify(!firstRing.visible, "a click shows no ring")
        keyClick(Qt.Key_Tab)
        verify(pair.second.activeFocus)
        verify(secondRing.visible)
        verify(!firstRing.visible)
        compare(secondRing.border.color, Theme.focusRingColor)
        keyClick(Qt.Key_Backtab)
        verify(firstRing.visible)
    }

    // While the keyboard is in use (the last input was a key press) the focused control shows
    // its ring also when the program moved the focus there; after a pointer press it shows none.
    function test_focusRingAfterTheProgramMovesTheFocus() {
        const pair = createTemporaryObject(pairComponent, testCase)
        const firstRing = ringOf(pair.first)
        const secondRing = ringOf(pair.second)
        mouseClick(pair.first)
        pair.second.forceActiveFocus()
        verify(pair.second.activeFocus)
        verify(!secondRing.visible, "after a click a focus the program moves shows no ring")
        keyClick(Qt.Key_Shift)
        verify(secondRing.visible, "after a key press the focused control shows its ring")
        pair.first.forceActiveFocus()
        verify(firstRing.visible, "and so does the control the program moves the focus to")
        verify(!secondRing.visible)
        mouseClick(pair.second)
        verify(pair.second.activeFocus)
        verify(!secondRing.visible, "a click ends the keyboard's use")
        verify(!firstRing.visible)
    }

    // The ring stands out at 3:1 at least in both palettes: the band next to a filled button
    // from the button's fill (at rest and under the pointer, the accent, the danger and the
    // sign-in views' accent), the outer band from every page and surface it is drawn on.
    function test_focusRingStandsOut_data() {
        const rows = []
        for (const dark of [false, true]) {
            for (const fill of ["accentColor", "accentStrongColor", "dangerColor", "authAccentColor", "authAccentHoverColor"])
                rows.push({ tag: fill + (dark ? ", dark" : ", light"), fill: fill, dark: dark })
        }
        return rows
    }
    function test_focusRingStandsOut(data) {
        Theme.darkMode = data.dark
        const button = createTemporaryObject(filledComponent, testCase, { fillColor: Theme[data.fill], animateColor: false })
        button.forceActiveFocus(Qt.TabFocusReason)
        const ring = ringOf(button)
        verify(ring.visible)
        const gap = findChild(ring, "focusRingGap")
        const inner = gap ? gap.border.color : ring.border.color
        const fill = button.background.color
        const fillRatio = contrast(inner, fill)
        verify(fillRatio >= 3, "the band next to the button: " + fillRatio.toFixed(2) + ":1 of " + inner + " on " + fill)
        for (const page of ["contentBackgroundColor", "appBackgroundColor", "surfaceColor", "elevatedSurfaceColor",
                            "hoverBackgroundColor"]) {
            const ratio = contrast(ring.border.color, Theme[page])
            verify(ratio >= 3, "the outer band: " + ratio.toFixed(2) + ":1 of " + ring.border.color + " on " + page)
        }
    }

    Component { id: radioMarkComponent; StoreRadioMark {} }
    Component { id: closeChoiceComponent; CloseChoiceOverlay { width: 400; height: 600 } }

    // Relative luminance of an opaque colour (sRGB channels linearised, then weighted).
    function luminance(colour) {
        const linear = c => c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4)
        return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b)
    }
    function contrast(first, second) {
        const a = luminance(first)
        const b = luminance(second)
        return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)
    }

    // The outline of an unselected radio or box stands out at 3:1 at least from every surface
    // it is drawn on, in both palettes: the card or dialog, the row under the pointer and the
    // mark's own fill.
    function test_unselectedMarksStandOut_data() {
        const marks = [
            { mark: "store radio", surfaces: ["surfaceColor", "hoverBackgroundColor"] },
            { mark: "close-choice radio", surfaces: ["elevatedSurfaceColor", "hoverBackgroundColor", "contentBackgroundColor"] },
            { mark: "close-choice box", surfaces: ["elevatedSurfaceColor", "hoverBackgroundColor", "contentBackgroundColor"] }
        ]
        const rows = []
        for (const dark of [false, true]) {
            for (const entry of marks) {
                for (const surface of entry.surfaces)
                    rows.push({ tag: entry.mark + " on " + surface + (dark ? ", dark" : ", light"),
                                mark: entry.mark, surface: surface, dark: dark })
            }
        }
        return rows
    }
    function test_unselectedMarksStandOut(data) {
        Theme.darkMode = data.dark
        let outline
        if (data.mark === "store radio") {
            outline = createTemporaryObject(radioMarkComponent, testCase).border.color
        } else {
            const overlay = createTemporaryObject(closeChoiceComponent, testCase, { selectedBehavior: "exit" })
            overlay.open()
            tryCompare(overlay, "opened", true)
            outline = data.mark === "close-choice box"
                ? findChild(overlay.contentItem, "rememberCloseChoice").indicator.border.color
                : findChild(findChild(overlay.contentItem, "minimizeToTrayOption"), "closeOptionMark").border.color
        }
        const ratio = contrast(outline, Theme[data.surface])
        verify(ratio >= 3, "contrast " + ratio.toFixed(2) + ":1 of " + outline + " on " + Theme[data.surface])
    }

    function test_listRowNamesTitleAndValue() {
        const row = createTemporaryObject(rowComponent, testCase)
        compare(row.Accessible.name, "Language, English")
        compare(findChild(row, "valueText").text, "English")
        row.valueText = ""
        compare(row.Accessible.name, "Language")
        verify(!findChild(row, "valueText").visible)
    }

    function test_destructiveFill() {
        const button = createTemporaryObject(filledComponent, testCase, { destructive: true })
        compare(button.background.color, Theme.dangerColor)
    }

    function test_busyShowsSpinner() {
        const button = createTemporaryObject(filledComponent, testCase)
        verify(!findChild(button, "busyIndicator").visible)
        button.busy = true
        verify(findChild(button, "busyIndicator").visible)
    }

    function test_dialogCardClosesOnEscapeAndCloseButton() {
        const card = createTemporaryObject(cardComponent, testCase)
        card.open()
        tryCompare(card, "opened", true)
        verify(findChild(card.contentItem, "cardBody"), "children land in the card's body")
        verify(card.contentItem.Accessible.role !== Accessible.Dialog,
               "the popup's own item is the dialog on the bus; its content is no second dialog inside it")
        keyClick(Qt.Key_Escape)
        tryCompare(card, "visible", false)
        card.open()
        tryCompare(card, "opened", true)
        const close = findChild(card.contentItem, "cardClose")
        compare(close.Accessible.name, Translations.t("close"))
        mouseClick(close)
        tryCompare(card, "visible", false)
    }

    function test_dialogButtonsSignals() {
        const row = createTemporaryObject(buttonsComponent, testCase)
        const confirmSpy = signalSpy.createObject(testCase, { target: row, signalName: "confirmed" })
        const cancelSpy = signalSpy.createObject(testCase, { target: row, signalName: "cancelled" })
        mouseClick(row.confirmButton)
        mouseClick(row.cancelButton)
        compare(confirmSpy.count, 1)
        compare(cancelSpy.count, 1)
        compare(row.confirmButton.text, "Buy")
        compare(row.cancelButton.Accessible.name, "Not now")
        row.confirmEnabled = false
        mouseClick(row.confirmButton)
        compare(confirmSpy.count, 1)
        row.cancelText = ""
        verify(!row.cancelButton.visible)
        confirmSpy.destroy()
        cancelSpy.destroy()
    }
    Component { id: signalSpy; SignalSpy {} }

    function test_flagImage() {
        const flag = createTemporaryObject(flagComponent, testCase)
        verify(!flag.available, "no code, no flag")
        ignoreWarning(/Cannot open: qrc:\/flags\/zz\.png/)
        flag.countryCode = "ZZ"
        compare(String(flag.source), "qrc:/flags/zz.png")
        tryCompare(flag, "available", false)
    }
}
