import QtQuick
import QtTest
import appclient

// The subscription summary card: its pure functions, the rows it shows for each kind of
// plan, the badge from the presentation data, and its two requests.
TestCase {
    id: testCase
    name: "SummaryCard"
    width: 480
    height: 400
    visible: true
    when: windowShown

    readonly property real gib: 1073741824

    Component {
        id: cardComponent
        SubscriptionSummaryCard {
            width: 440
            property var log: []
            onResetTrafficRequested: log.push("reset")
            onEmptyActionRequested: log.push("empty")
        }
    }

    function init() {
        subscriptionPresentation.plans = ({})
        Theme.darkMode = false
    }

    function createCard(properties) {
        const card = createTemporaryObject(cardComponent, testCase, properties || {})
        verify(card !== null, "SubscriptionSummaryCard loads")
        return card
    }

    function find(card, name) {
        const item = findChild(card, name)
        verify(item !== null, name + " exists")
        return item
    }

    function test_formatTrafficBytes_data() {
        return [
            { tag: "0 as GB", bytes: 0, zeroAsGb: true, text: "0 GB" },
            { tag: "0 plain", bytes: 0, zeroAsGb: false, text: "0 B" },
            { tag: "missing", bytes: undefined, zeroAsGb: true, text: "0 GB" },
            { tag: "negative", bytes: -5, zeroAsGb: false, text: "0 B" },
            { tag: "512", bytes: 512, zeroAsGb: true, text: "512 B" },
            { tag: "1023", bytes: 1023, zeroAsGb: true, text: "1023 B" },
            { tag: "1024", bytes: 1024, zeroAsGb: true, text: "1.0 KB" },
            { tag: "1280: a tie rounds up", bytes: 1280, zeroAsGb: true, text: "1.3 KB" },
            { tag: "102359: unit before rounding", bytes: 102359, zeroAsGb: true, text: "100.0 KB" },
            { tag: "102400", bytes: 102400, zeroAsGb: true, text: "100 KB" },
            { tag: "1048575", bytes: 1048575, zeroAsGb: true, text: "1024 KB" },
            { tag: "5.3 GB", bytes: 5683281920, zeroAsGb: true, text: "5.3 GB" },
            { tag: "2^51", bytes: Math.pow(2, 51), zeroAsGb: true, text: "2.0 PB" },
            { tag: "2^63 - 1", bytes: 9223372036854775807, zeroAsGb: true, text: "8.0 EB" },
            { tag: "past 2^63", bytes: 1e30, zeroAsGb: true, text: "8.0 EB" },
            { tag: "infinite", bytes: Infinity, zeroAsGb: true, text: "8.0 EB" },
            { tag: "text number", bytes: "2048", zeroAsGb: true, text: "2.0 KB" }
        ]
    }

    function test_formatTrafficBytes(data) {
        compare(createCard().formatTrafficBytes(data.bytes, data.zeroAsGb), data.text)
    }

    function test_formatDate_data() {
        return [
            { tag: "new year in UTC+8", value: 1704038400000, text: "2024-01-01 00:00 UTC+8" },
            { tag: "seconds dropped", value: 1704038400000 + 59999, text: "2024-01-01 00:00 UTC+8" },
            { tag: "padding", value: Date.UTC(2025, 2, 4, 22, 7), text: "2025-03-05 06:07 UTC+8" },
            { tag: "zero", value: 0, text: "" },
            { tag: "negative", value: -1, text: "" },
            { tag: "missing", value: undefined, text: "" }
        ]
    }

    function test_formatDate(data) {
        compare(createCard().formatDate(data.value), data.text)
    }

    function test_resetDays_data() {
        const day = 86400000
        return [
            { tag: "none", offset: null, days: -1 },
            { tag: "under a day", offset: 60000, days: 1 },
            { tag: "one day and a bit", offset: day + 60000, days: 2 },
            { tag: "four days", offset: 4 * day - 60000, days: 4 },
            { tag: "past", offset: -day, days: 0 }
        ]
    }

    function test_resetDays(data) {
        const card = createCard({ subscriptionData: data.offset === null ? { tier: "vip" }
                                                    : { tier: "vip", reset_time: Date.now() + data.offset } })
        compare(card.resetDaysRemaining(), data.days)
        compare(card.resetDays, data.days)
    }

    function test_usage_data() {
        return [
            { tag: "nothing used", used: 0, ratio: 0, percent: 100, color: "accent", fill: false, figures: "0 GB / 100 GB" },
            { tag: "one byte left", used: 100 * gib - 1, ratio: 1 - 1 / (100 * gib), percent: 1, color: "#a9473a", fill: true },
            { tag: "all used", used: 100 * gib, ratio: 1, percent: 0, color: "#a9473a", fill: true },
            { tag: "over the allowance", used: 150 * gib, ratio: 1, percent: 0, color: "#a9473a", fill: true, figures: "150 GB / 100 GB" },
            { tag: "0.5999", used: 59.99 * gib, ratio: 0.5999, percent: 40, color: "accent", fill: true },
            { tag: "0.6", used: 60 * gib, ratio: 0.6, percent: 40, color: "#d97757", fill: true },
            { tag: "0.82", used: 82 * gib, ratio: 0.82, percent: 18, color: "#c15c4a", fill: true },
            { tag: "0.94", used: 94 * gib, ratio: 0.94, percent: 6, color: "#a9473a", fill: true }
        ]
    }

    function test_usage(data) {
        const card = createCard({ subscriptionData: { tier: "vip", traffic: 100 * gib, download: data.used, upload: 0 } })
        compare(card.trafficUsageRatio, data.ratio)
        compare(card.trafficRemainingPercent, data.percent)
        compare(Qt.colorEqual(card.trafficProgressColor(), data.color === "accent" ? Theme.accentColor : data.color), true,
                String(card.trafficProgressColor()))
        frameWaiter.waitForFrame(card)
        compare(find(card, "trafficFill").visible, data.fill)
        compare(find(card, "trafficRemainingText").text,
                Translations.t("traffic_remaining_percent").replace("%1", data.percent + "%"))
        if (data.figures)
            compare(find(card, "trafficFigures").text, data.figures)
    }

    function test_negativeCountersCountAsZero() {
        const card = createCard({ subscriptionData: { tier: "vip", traffic: 10 * gib, download: -5 * gib, upload: 2 * gib } })
        compare(card.trafficUsedBytes, 2 * gib)
    }

    // The backend saturates what the panel sends past the 64-bit range at 2^63 - 1: an expiry
    // or reset that far names no date, and counters read at most 8 EB.
    function test_fieldsAtTheLimit_data() {
        const max = 9223372036854775807
        const noExpiry = Translations.t("expires") + " " + Translations.t("subscription_no_expiry_limit")
        return [
            { tag: "everything at 2^63 - 1",
              fields: { tier: "vip", expire_time: max, reset_time: max, traffic: max, download: max, upload: max },
              expiry: noExpiry, figures: "8.0 EB / 8.0 EB", remaining: "0" },
            { tag: "allowance at 2^63 - 1",
              fields: { tier: "vip", expire_time: 1704038400000, traffic: max, download: 100 * gib, upload: 0 },
              expiry: Translations.t("expires") + " 2024-01-01 00:00 UTC+8", figures: "100 GB / 8.0 EB", remaining: "99" },
            { tag: "expiry just past the last date",
              fields: { tier: "vip", expire_time: 8640000000000000 - 28800000 + 1, traffic: 100 * gib, download: 0, upload: 0 },
              expiry: noExpiry, figures: "0 GB / 100 GB", remaining: "100" }
        ]
    }

    function test_fieldsAtTheLimit(data) {
        const card = createCard({ subscriptionData: data.fields })
        frameWaiter.waitForFrame(card)
        compare(find(card, "subscriptionExpiryText").text, data.expiry)
        compare(find(card, "trafficFigures").text, data.figures)
        compare(find(card, "trafficRemainingText").text, Translations.t("traffic_remaining_percent").replace("%1", data.remaining + "%"))
        verify(!find(card, "resetDaysText").visible, "no reset date")
    }

    function test_emptyMapIsTheNoPlanCard() {
        const card = createCard({ emptyActionEnabled: true })
        frameWaiter.waitForFrame(card)
        compare(find(card, "subscriptionPlanBadgeLabel").text, Translations.t("no_plan"))
        verify(Qt.colorEqual(find(card, "subscriptionPlanBadgeLabel").color, Theme.accentColor))
        verify(!find(card, "subscriptionPlanBadgeEmoji").visible)
        verify(!find(card, "subscriptionPlanBadgeFallbackIcon").visible)
        compare(find(card, "subscriptionExpiryText").text, Translations.t("expires") + " —")
        verify(find(card, "trafficCaption").visible)
        compare(find(card, "trafficFigures").text, "— / —")
        verify(find(card, "trafficTrack").visible)
        verify(!find(card, "trafficFill").visible)
        compare(find(card, "trafficRemainingText").text, Translations.t("traffic_remaining_percent").replace("%1", "—"))
        verify(!find(card, "resetDaysText").visible)
        verify(!find(card, "resetTrafficButton").visible)

        mouseMove(card, 40, 20)
        tryVerify(() => Qt.colorEqual(card.color, Theme.activeBackgroundColor))
        mouseClick(card)
        compare(card.log, ["empty"])
        card.subscriptionData = { tier: "vip" }
        mouseClick(card)
        compare(card.log, ["empty"], "a card with a plan takes no tap")
    }

    function test_planWithoutUsageData() {
        const data = { tier: "vip", traffic: 0, reset_time: Date.now() + 4 * 86400000 - 60000, can_reset_traffic: true }
        const home = createCard({ subscriptionData: data, isLoggedIn: true })
        frameWaiter.waitForFrame(home)
        verify(!find(home, "trafficRow").visible, "home page: no caption, figures or button")
        verify(!find(home, "trafficTrack").visible)
        verify(find(home, "trafficFooter").visible)
        verify(!find(home, "trafficRemainingText").visible)
        compare(find(home, "resetDaysText").text, Translations.t("next_reset_days_value").replace("%1", "4"))

        const menu = createCard({ subscriptionData: data, isLoggedIn: true, showResetActionWithoutTraffic: true,
                                  showResetScheduleWithoutTraffic: false })
        frameWaiter.waitForFrame(menu)
        verify(find(menu, "trafficRow").visible)
        verify(!find(menu, "trafficCaption").visible)
        verify(find(menu, "resetTrafficButton").visible)
        verify(!find(menu, "trafficTrack").visible)
        verify(!find(menu, "trafficFooter").visible)
        mouseClick(find(menu, "resetTrafficButton"))
        compare(menu.log, ["reset"])
    }

    function test_resetButtonNeedsTheBooleanTrue_data() {
        return [
            { tag: "true, signed in", value: true, loggedIn: true, shown: true },
            { tag: "text", value: "true", loggedIn: true, shown: false },
            { tag: "number", value: 1, loggedIn: true, shown: false },
            { tag: "signed out", value: true, loggedIn: false, shown: false }
        ]
    }

    function test_resetButtonNeedsTheBooleanTrue(data) {
        const card = createCard({ isLoggedIn: data.loggedIn,
                                  subscriptionData: { tier: "vip", traffic: gib, can_reset_traffic: data.value } })
        compare(card.canResetTraffic, data.shown)
        compare(find(card, "resetTrafficButton").visible, data.shown)
    }

    function test_badge_data() {
        return [
            { tag: "emoji", tier: "vip", plan: { label: "Gold", emoji: "🚀" }, label: "Gold", emoji: true, crown: false },
            { tag: "no label: tier text", tier: "vip", plan: {}, label: "subscription_tier_vip", emoji: false, crown: true },
            { tag: "free without emoji", tier: "free", plan: {}, label: "subscription_tier_free", emoji: false, crown: false },
            { tag: "colour for this mode", tier: "vip", plan: { label: "Gold", color: { light: "#8a4400", dark: "#ffcc00" } },
              label: "Gold", emoji: false, crown: true, color: "#8a4400" },
            { tag: "colour lacks this mode", tier: "vip", plan: { label: "Gold", color: { dark: "#ffcc00" } },
              label: "Gold", emoji: false, crown: true, color: "accent" }
        ]
    }

    function test_badge(data) {
        subscriptionPresentation.plans = { "7": data.plan }
        const card = createCard({ subscriptionData: { tier: data.tier, subscribe_id: 7, expire_time: 1704038400000 } })
        const label = find(card, "subscriptionPlanBadgeLabel")
        compare(label.text, data.label.startsWith("subscription_tier_") ? Translations.t(data.label) : data.label)
        compare(label.textFormat, Text.PlainText)
        compare(find(card, "subscriptionPlanBadgeEmoji").visible, data.emoji)
        compare(find(card, "subscriptionPlanBadgeFallbackIcon").visible, data.crown)
        if (data.color)
            verify(Qt.colorEqual(label.color, data.color === "accent" ? Theme.accentColor : data.color))
        compare(find(card, "subscriptionExpiryText").text, Translations.t("expires") + " 2024-01-01 00:00 UTC+8")
    }

    function test_noExpiryAndPresentationReload() {
        const card = createCard({ subscriptionData: { tier: "vip", name: "Basic" } })
        compare(find(card, "subscriptionExpiryText").text, Translations.t("expires") + " " + Translations.t("subscription_no_expiry_limit"))
        verify(subscriptionPresentation.ensureLoadedCalls > 0, "asks for the display data once created")
        subscriptionPresentation.plans = { "Basic": { label: "Basic Plus" } }
        subscriptionPresentation.bump()
        compare(card.planLabel, "Basic Plus", "follows the presentation revision")
    }

    function test_noTierWithTrafficCountsAsNoPlan() {
        const card = createCard({ subscriptionData: { traffic: 10 * gib, download: 5 * gib } })
        frameWaiter.waitForFrame(card)
        verify(!card.hasPlan)
        compare(find(card, "trafficFigures").text, "— / —")
        compare(card.trafficUsageRatio, 0.5)
        verify(find(card, "trafficFill").visible, "the bar still shows the ratio")
    }
}
