import QtQuick
import QtTest
import appclient

// The colours the interface draws together keep the contrast a reader needs (WCAG 2.1): text
// 4.5:1 against what it is drawn on, the boundary of a control 3:1 against the page around it,
// in both palettes.
TestCase {
    id: testCase
    name: "ThemeContrast"

    readonly property real textRatio: 4.5
    readonly property real boundaryRatio: 3

    function cleanup() {
        Theme.darkMode = false
        subscriptionPresentation.plans = ({})
    }

    // Relative luminance of an sRGB colour.
    function luminance(colour) {
        function channel(value) {
            return value <= 0.03928 ? value / 12.92 : Math.pow((value + 0.055) / 1.055, 2.4)
        }
        return 0.2126 * channel(colour.r) + 0.7152 * channel(colour.g) + 0.0722 * channel(colour.b)
    }

    function contrast(first, second) {
        const a = luminance(first)
        const b = luminance(second)
        return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)
    }

    // What is drawn on what: foreground token, background token, the ratio it needs.
    function pairs() {
        const surfaces = ["contentBackgroundColor", "appBackgroundColor", "surfaceColor",
                          "elevatedSurfaceColor", "activeBackgroundColor", "hoverBackgroundColor"]
        const rows = []
        for (const surface of surfaces) {
            rows.push({ what: "text", fg: "textColor", bg: surface, min: textRatio })
            rows.push({ what: "secondary text", fg: "mutedTextColor", bg: surface, min: textRatio })
        }
        for (const surface of ["contentBackgroundColor", "surfaceColor", "elevatedSurfaceColor",
                               "activeBackgroundColor", "hoverBackgroundColor"])
            rows.push({ what: "accent text", fg: "accentColor", bg: surface, min: textRatio })
        for (const surface of ["contentBackgroundColor", "surfaceColor", "elevatedSurfaceColor"]) {
            rows.push({ what: "error text", fg: "dangerColor", bg: surface, min: textRatio })
            rows.push({ what: "discount and success text", fg: "successColor", bg: surface, min: textRatio })
        }
        for (const fill of ["accentColor", "accentStrongColor", "successColor"])
            rows.push({ what: "label on a filled button", fg: "onAccentColor", bg: fill, min: textRatio })
        for (const fill of ["authAccentColor", "authAccentHoverColor", "authAccentPressedColor"])
            rows.push({ what: "sign-in button label", fg: "authButtonTextColor", bg: fill, min: textRatio })
        rows.push({ what: "sign-in text", fg: "authTextColor", bg: "authShellColor", min: textRatio })
        rows.push({ what: "typed text", fg: "authTextColor", bg: "authFieldFillColor", min: textRatio })
        rows.push({ what: "sign-in secondary text", fg: "authMutedTextColor", bg: "authShellColor", min: textRatio })
        rows.push({ what: "field placeholder", fg: "authPlaceholderColor", bg: "authFieldFillColor", min: textRatio })
        rows.push({ what: "sign-in links", fg: "authAccentStrongColor", bg: "authShellColor", min: textRatio })
        rows.push({ what: "error banner", fg: "authErrorTextColor", bg: "authErrorBackgroundColor", min: textRatio })
        rows.push({ what: "success banner", fg: "authSuccessTextColor", bg: "authSuccessBackgroundColor", min: textRatio })
        for (const surface of ["contentBackgroundColor", "surfaceColor", "elevatedSurfaceColor", "hoverBackgroundColor"])
            rows.push({ what: "switch track, off", fg: "switchOffTrackColor", bg: surface, min: boundaryRatio })
        rows.push({ what: "field boundary", fg: "authFieldBorderColor", bg: "authShellColor", min: boundaryRatio })
        rows.push({ what: "focused field boundary", fg: "authAccentColor", bg: "authShellColor", min: boundaryRatio })
        return rows
    }

    function test_pairs_data() {
        const rows = []
        for (const dark of [false, true]) {
            for (const pair of pairs()) {
                rows.push(Object.assign({ tag: (dark ? "dark: " : "light: ") + pair.what + ", "
                                               + pair.fg + " on " + pair.bg, dark: dark }, pair))
            }
        }
        return rows
    }

    function test_pairs(data) {
        Theme.darkMode = data.dark
        const ratio = contrast(Theme[data.fg], Theme[data.bg])
        verify(ratio >= data.min, "%1 on %2 is %3:1, needs %4:1".arg(Theme[data.fg]).arg(Theme[data.bg])
                                   .arg(ratio.toFixed(2)).arg(data.min))
    }

    // The start-up update switch, off, as its row draws it on the settings card, at rest and
    // under the pointer: its track is all that shows the control.
    Component {
        id: updateRowComponent
        StartupUpdateRow {
            width: 400
            value: false
            backgroundFor: function (hovered, pressed) { return hovered || pressed ? Theme.hoverBackgroundColor : "transparent" }
        }
    }

    function test_switchOff_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }

    function test_switchOff(data) {
        Theme.darkMode = data.dark
        const row = createTemporaryObject(updateRowComponent, testCase)
        const track = findChild(row, "startupUpdatesTrack")
        verify(!row.toggleSwitch.checked)
        for (const surface of [Theme.surfaceColor, Theme.hoverBackgroundColor]) {
            const ratio = contrast(track.color, surface)
            verify(ratio >= boundaryRatio, "the off track %1 on %2 is %3:1".arg(track.color).arg(surface).arg(ratio.toFixed(2)))
        }
    }

    // A colour from the panel's presentation document drawn as text: kept where it reads at
    // 4.5:1 on its background, the theme's where it falls short; checked on the plan badge of
    // the summary card and on the selected and the other route-group tabs.
    Component {
        id: summaryCardComponent
        SubscriptionSummaryCard {
            width: 440
            subscriptionData: ({ tier: "vip", subscribe_id: 7 })
        }
    }
    Component {
        id: tabStripComponent
        RouteTabStrip {
            width: 440
            height: 44
            groups: [{ section: "vip" }, { section: "group:res" }]
            currentGroup: "vip"
            labelFor: function (group) { return group.section }
        }
    }

    function test_panelColourAsText_data() {
        // Light: #8a4400 reads on white and on the selected fill, #aa5500 only on white
        // (4.4:1 on the selected fill), #c9a0ff on neither. Dark: #ffcc00 reads everywhere.
        return [
            { tag: "light, reads", dark: false, colour: "#8a4400", onSelected: true, onPage: true },
            { tag: "light, short on the selected fill", dark: false, colour: "#aa5500", onSelected: false, onPage: true },
            { tag: "light, short everywhere", dark: false, colour: "#c9a0ff", onSelected: false, onPage: false },
            { tag: "dark, reads", dark: true, colour: "#ffcc00", onSelected: true, onPage: true },
            { tag: "dark, short everywhere", dark: true, colour: "#8a4400", onSelected: false, onPage: false },
        ]
    }

    function test_panelColourAsText(data) {
        Theme.darkMode = data.dark
        const presentation = { label: "Gold", color: data.dark ? { dark: data.colour } : { light: data.colour } }
        // The rule itself.
        compare(Theme.readableTextColor(data.colour, Theme.activeBackgroundColor, Theme.accentColor) === data.colour,
                data.onSelected)

        subscriptionPresentation.plans = { "7": presentation }
        const card = createTemporaryObject(summaryCardComponent, testCase)
        const badge = findChild(card, "subscriptionPlanBadgeLabel")
        verify(Qt.colorEqual(badge.color, data.onSelected ? data.colour : Theme.accentColor),
               "the plan badge's label is " + badge.color)
        verify(contrast(badge.color, findChild(card, "subscriptionPlanBadge").color) >= textRatio)

        const strip = createTemporaryObject(tabStripComponent, testCase, {
            presentationFor: function (group) { return presentation }
        })
        const selected = findChild(findChild(strip, "routeGroupTab-vip"), "routeGroupTabLabel")
        verify(Qt.colorEqual(selected.color, data.onSelected ? data.colour : Theme.accentColor),
               "the selected tab's label is " + selected.color)
        verify(contrast(selected.color, Theme.activeBackgroundColor) >= textRatio)
        const other = findChild(findChild(strip, "routeGroupTab-group:res"), "routeGroupTabLabel")
        verify(Qt.colorEqual(other.color, data.onPage ? data.colour : Theme.accentColor),
               "the other tab's label is " + other.color)
        verify(contrast(other.color, Theme.contentBackgroundColor) >= textRatio)
    }

    // The payment overlay's order number, as the overlay draws it on its own fill.
    Component {
        id: overlayComponent
        StorePaymentOverlay {
            width: 400
            height: 600
            open: true
            paymentState: "waiting"
            orderNo: "ORDER-1"
            title: "Payment in progress"
        }
    }

    function test_orderNumber_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }

    function test_orderNumber(data) {
        Theme.darkMode = data.dark
        const overlay = createTemporaryObject(overlayComponent, testCase)
        const number = findChild(overlay, "paymentOrderNumber")
        compare(number.text, "ORDER-1")
        const ratio = contrast(number.color, overlay.color)
        verify(ratio >= textRatio, "the order number is %1:1".arg(ratio.toFixed(2)))
    }
}
