import QtQuick
import QtQuick.Controls
import QtTest
import appclient

// The checkout drawer against the fake store: payment rows and their classification,
// coupon entry, the price and points breakdowns, the submit button and its texts.
TestCase {
    id: testCase
    name: "PlanCheckoutDrawer"
    width: 420
    height: 760
    visible: true
    when: windowShown

    readonly property var wechat: ({ id: 1, name: "WeChat", platform: "wxpay", icon: "", icon_url: "" })
    readonly property var alipay: ({ id: 2, name: "Alipay", platform: "alipay", icon: "", icon_url: "" })
    readonly property var card: ({ id: 3, name: "Bank card", platform: "stripe", icon: "", icon_url: "" })
    readonly property var balance: ({ id: 9, name: "Balance", platform: "balance", icon: "", icon_url: "" })

    Component {
        id: drawerComponent
        PlanCheckoutDrawer {
            property var events: []
            onPaymentSelected: index => events.push("payment:" + index)
            onCouponApplyRequested: coupon => events.push("coupon:" + coupon)
            onErrorClearRequested: events.push("clear")
            onSubmitRequested: events.push("submit")
        }
    }

    SignalSpy {
        id: openedSpy
        signalName: "opened"
    }

    function init() {
        Translations.currentLanguage = "en"
        store.reset()
        store.paymentMethods = [wechat, alipay, card, balance]
    }

    function cleanup() {
        Translations.currentLanguage = "en"
    }

    function createDrawer(properties) {
        const drawer = createTemporaryObject(drawerComponent, testCase, properties || {})
        verify(drawer !== null, "PlanCheckoutDrawer loads")
        return drawer
    }

    function openDrawer(properties) {
        const drawer = createDrawer(properties)
        openedSpy.target = drawer
        openedSpy.clear()
        drawer.open()
        openedSpy.wait()
        return drawer
    }

    function find(parent, name) {
        const item = findChild(parent.contentItem, name)
        verify(item !== null, name + " exists")
        return item
    }

    function label(parent, name) {
        return find(parent, name).text
    }

    // Payment method classification

    function test_paymentKey_data() {
        return [
            { tag: "wxpay platform, any name", method: { platform: "WxPay", name: "Card" }, key: "wechat" },
            { tag: "weixin platform", method: { platform: "weixin_h5", name: "" }, key: "wechat" },
            { tag: "WeChat in the name", method: { platform: "", name: "Pay with WECHAT" }, key: "wechat" },
            { tag: "Chinese WeChat name, no platform", method: { name: "微信支付" }, key: "wechat" },
            { tag: "alipay platform", method: { platform: "AliPay", name: "Wallet" }, key: "alipay" },
            { tag: "Chinese Alipay name", method: { name: "支付宝" }, key: "alipay" },
            { tag: "matches both: WeChat first", method: { platform: "alipay", name: "wechat" }, key: "wechat" },
            { tag: "name given as translations", method: { platform: "", name: { "zh-CN": "微信", "en-US": "Pay" } }, key: "wechat" },
            { tag: "card", method: { platform: "stripe", name: "Bank card" }, key: "default" },
            { tag: "empty map", method: {}, key: "default" },
            { tag: "missing map", method: undefined, key: "default" }
        ]
    }

    function test_paymentKey(data) {
        const drawer = createDrawer()
        compare(drawer.paymentKey(data.method), data.key)
    }

    function test_paymentRows_data() {
        return [
            { tag: "English", language: "en", titles: ["WeChat Pay", "Alipay", "Bank card"], glyphs: ["W", "A", "¥"] },
            { tag: "Simplified Chinese", language: "zh", titles: ["微信支付", "支付宝", "Bank card"], glyphs: ["微", "支", "¥"] },
            { tag: "Traditional Chinese", language: "zh-Hant", titles: ["微信支付", "支付宝", "Bank card"], glyphs: ["微", "支", "¥"] }
        ]
    }

    function test_paymentRows(data) {
        Translations.currentLanguage = data.language
        const drawer = openDrawer({ selectedPaymentIndex: 1 })
        compare(store.paymentMethodNames.length, 3, "the balance method is not offered")
        verify(findChild(drawer.contentItem, "paymentRow3") === null)
        for (let i = 0; i < 3; ++i) {
            const row = find(drawer, "paymentRow" + i)
            compare(findChild(row, "paymentTitle").text, data.titles[i])
            compare(findChild(row, "paymentGlyph").text, data.glyphs[i])
            compare(findChild(row, "paymentCheck").visible, i === 1)
            compare(row.Accessible.name, data.titles[i])
        }
    }

    function test_defaultTitleFallsBackToPayment() {
        store.paymentMethods = [{ id: 5, name: "", platform: "other" }]
        const drawer = createDrawer()
        compare(drawer.paymentTitle(store.getPaymentMethod(0), 0), "Payment:")
        compare(drawer.paymentTitle({}, 7), "Payment:", "an index outside the list")
        compare(Object.keys(drawer.paymentMethodAt(-1)).length, 0)
    }

    function test_paymentIcon_data() {
        return [
            { tag: "no icon", url: "", image: false },
            { tag: "icon that fails to load", url: "qrc:/payment/missing.png", image: false,
              warning: /Cannot open: qrc:\/payment\/missing\.png/ },
            { tag: "icon built in", url: "qrc:/icons/store.svg", image: true }
        ]
    }

    function test_paymentIcon(data) {
        if (data.warning)
            ignoreWarning(data.warning)
        store.paymentMethods = [{ id: 3, name: "Card", platform: "card", icon_url: data.url }]
        const drawer = openDrawer()
        const row = find(drawer, "paymentRow0")
        const icon = findChild(row, "paymentIcon")
        if (data.image)
            tryCompare(icon, "visible", true)
        else
            tryVerify(() => icon.status !== Image.Loading)
        compare(icon.visible, data.image)
        compare(findChild(row, "paymentGlyph").visible, !data.image)
    }

    function test_choosingAMethod() {
        const drawer = openDrawer({ selectedPaymentIndex: 0 })
        mouseClick(find(drawer, "paymentRow2"))
        mouseClick(find(drawer, "paymentRow0"))
        compare(drawer.events, ["payment:2", "payment:0"], "the selected row reports too")
        drawer.selectedPaymentIndex = 2
        const selected = find(drawer, "paymentRow2")
        compare(findChild(selected, "paymentTitle").color, Theme.accentColor)
        compare(findChild(find(drawer, "paymentRow0"), "paymentTitle").color, Theme.textColor)
    }

    function test_rowsFollowTheStore() {
        const drawer = openDrawer()
        store.paymentMethods = [alipay]
        tryVerify(() => findChild(drawer.contentItem, "paymentRow1") === null)
        compare(findChild(find(drawer, "paymentRow0"), "paymentTitle").text, "Alipay")
    }

    function test_rowBackground() {
        const drawer = createDrawer()
        compare(drawer.rowBackground(true, true, true), Theme.activeBackgroundColor)
        compare(drawer.rowBackground(false, true, false), Theme.hoverBackgroundColor)
        compare(drawer.rowBackground(false, false, true), Theme.hoverBackgroundColor)
        compare(String(drawer.rowBackground(false, false, false)), "transparent")
    }

    // Coupon

    function test_couponEntry() {
        const drawer = openDrawer({ canSubmit: true })
        const field = find(drawer, "couponField")
        mouseClick(field)
        keyClick(Qt.Key_S)
        keyClick(Qt.Key_A)
        compare(drawer.events, ["clear", "clear"], "every edit asks to clear the error")
        field.text = "  SAVE10 "
        mouseClick(find(drawer, "applyCouponButton"))
        compare(drawer.events, ["clear", "clear", "coupon:SAVE10"], "the coupon is trimmed; a programmatic text is no edit")
        drawer.close()
        tryCompare(drawer, "visible", false)
        drawer.open()
        tryCompare(drawer, "opened", true)
        compare(field.text, "  SAVE10 ", "the text survives closing")
        drawer.resetCoupon()
        compare(field.text, "")
        compare(drawer.events.length, 3, "resetting is no edit")
    }

    function test_applyButtonEnabled_data() {
        return [
            { tag: "submittable", canSubmit: true, loading: false, acting: false, enabled: true },
            { tag: "cannot submit", canSubmit: false, loading: false, acting: false, enabled: false },
            { tag: "quote loading", canSubmit: true, loading: true, acting: false, enabled: false },
            { tag: "submitting", canSubmit: true, loading: false, acting: true, enabled: false }
        ]
    }

    function test_applyButtonEnabled(data) {
        const drawer = openDrawer({ canSubmit: data.canSubmit, previewLoading: data.loading, actionInProgress: data.acting })
        const apply = find(drawer, "applyCouponButton")
        compare(apply.enabled, data.enabled)
        mouseClick(apply)
        compare(drawer.events.indexOf("coupon:") !== -1, data.enabled)
    }

    function test_couponApplied() {
        const drawer = openDrawer({ currencySymbol: "¥", displayedOriginalPrice: 30, displayedDiscount: 3,
                                    displayedAmount: 27, hasBreakdownRows: true, canSubmit: true })
        verify(find(drawer, "discountRow").visible)
        compare(label(drawer, "discountRowValue"), "-¥3.00")
        compare(label(drawer, "totalRowValue"), "¥27.00")
        verify(!find(drawer, "checkoutErrorText").visible)
    }

    function test_couponRefused() {
        const drawer = openDrawer({ canSubmit: true })
        const error = find(drawer, "checkoutErrorText")
        verify(!error.visible)
        drawer.errorMessage = "<b>Invalid coupon code</b>"
        verify(error.visible)
        compare(error.text, "<b>Invalid coupon code</b>")
        compare(error.textFormat, Text.PlainText, "backend texts are never markup")
        verify(!find(drawer, "discountRow").visible)
    }

    function test_couponRowHidden_data() {
        return [
            { tag: "money mode", pointsMode: false, couponEnabled: true, shown: true },
            { tag: "traffic reset", pointsMode: false, couponEnabled: false, shown: false },
            { tag: "points mode", pointsMode: true, couponEnabled: true, shown: false }
        ]
    }

    function test_couponRowHidden(data) {
        const drawer = openDrawer({ pointsMode: data.pointsMode, couponEnabled: data.couponEnabled })
        compare(find(drawer, "couponRow").visible, data.shown)
    }

    // Totals

    function test_totals_data() {
        return [
            { tag: "plain total", breakdown: false, price: 30, discount: 0, amount: 30,
              subtotal: false, discountShown: false, total: "$30.00", totalColor: "text" },
            { tag: "breakdown without coupon", breakdown: true, price: 30, discount: 0, amount: 24,
              subtotal: true, discountShown: false, total: "$24.00", totalColor: "success" },
            { tag: "breakdown with coupon", breakdown: true, price: 30, discount: 3.5, amount: 26.5,
              subtotal: true, discountShown: true, total: "$26.50", totalColor: "success" },
            { tag: "discount without breakdown", breakdown: false, price: 30, discount: 2, amount: 28,
              subtotal: false, discountShown: true, total: "$28.00", totalColor: "text" }
        ]
    }

    function test_totals(data) {
        const drawer = openDrawer({ currencySymbol: "$", hasBreakdownRows: data.breakdown, displayedOriginalPrice: data.price,
                                    displayedDiscount: data.discount, displayedAmount: data.amount })
        compare(find(drawer, "subtotalRow").visible, data.subtotal)
        compare(find(drawer, "breakdownLine").visible, data.subtotal)
        compare(find(drawer, "discountRow").visible, data.discountShown)
        if (data.subtotal)
            compare(label(drawer, "subtotalRowValue"), "$30.00")
        compare(label(drawer, "totalRowValue"), data.total)
        compare(find(drawer, "totalRowValue").color, data.totalColor === "success" ? Theme.successColor : Theme.textColor)
        compare(label(drawer, "totalRowLabel"), "Total: ")
    }

    function test_quoteLoading() {
        const drawer = openDrawer({ previewLoading: true, canSubmit: true })
        verify(find(drawer, "totalRowBusy").visible)
        drawer.previewLoading = false
        verify(!find(drawer, "totalRowBusy").visible)
    }

    function test_numberLabels_data() {
        return [
            { tag: "near a whole number", value: 2.0004, number: "2", price: "¥2.00" },
            { tag: "fraction", value: 2.5, number: "2.50", price: "¥2.50" },
            { tag: "missing", value: undefined, number: "0", price: "¥0.00" },
            { tag: "false", value: false, number: "0", price: "¥0.00" },
            { tag: "just above a whole number", value: 29.9996, number: "30", price: "¥30.00" },
            { tag: "not a number", value: "abc", number: "0", price: "¥0.00" }
        ]
    }

    function test_numberLabels(data) {
        const drawer = createDrawer()
        compare(drawer.formatStoreNumber(data.value), data.number)
        compare(drawer.priceLabel(data.value), data.price)
        compare(drawer.pointsLabel(data.value), data.number + " points")
    }

    // Points mode

    function test_pointsMode_data() {
        return [
            { tag: "enough points", balance: 120, cost: 30, remaining: "90 points" },
            { tag: "exactly enough", balance: 30, cost: 30, remaining: "0 points" },
            { tag: "cost above the balance", balance: 10, cost: 30, remaining: "0 points" },
            { tag: "fractions", balance: 50.25, cost: 29.9, remaining: "20.35 points" }
        ]
    }

    function test_pointsMode(data) {
        const drawer = openDrawer({ pointsMode: true, pointsBalance: data.balance, pointsCost: data.cost,
                                    actionText: Translations.t("redeem"), canSubmit: true })
        verify(!find(drawer, "paymentHeading").visible)
        verify(!find(drawer, "paymentRows").visible)
        verify(!find(drawer, "priceBlock").visible)
        verify(find(drawer, "pointsBlock").visible)
        compare(label(drawer, "pointsBalanceRowValue"), drawer.pointsLabel(data.balance))
        compare(label(drawer, "pointsCostRowValue"), "-" + drawer.pointsLabel(data.cost))
        compare(label(drawer, "pointsRemainingRowValue"), data.remaining)
        compare(find(drawer, "submitButton").text, "Redeem")
    }

    // Submit

    function test_submitButton_data() {
        return [
            { tag: "ready", canSubmit: true, acting: false, enabled: true, text: "Purchase" },
            { tag: "not allowed", canSubmit: false, acting: false, enabled: false, text: "Purchase" },
            { tag: "submitting", canSubmit: true, acting: true, enabled: false, text: "Processing..." }
        ]
    }

    function test_submitButton(data) {
        const drawer = openDrawer({ canSubmit: data.canSubmit, actionInProgress: data.acting })
        const submit = find(drawer, "submitButton")
        compare(submit.enabled, data.enabled)
        compare(submit.text, data.text)
        compare(submit.Accessible.name, data.text)
        mouseClick(submit)
        compare(drawer.events.indexOf("submit") !== -1, data.enabled)
    }

    function test_cooldownText_data() {
        return [
            { tag: "English", language: "en", seconds: 30, text: "Try again in 30s" },
            { tag: "English, last second", language: "en", seconds: 1, text: "Try again in 1s" },
            { tag: "Chinese", language: "zh", seconds: 12, text: Translations.zh.payment_link_cooldown.arg(12) }
        ]
    }

    function test_cooldownText(data) {
        Translations.currentLanguage = data.language
        // The store page shows its payment-link cooldown through the drawer's action text.
        const drawer = openDrawer({ canSubmit: false, actionText: Translations.t("payment_link_cooldown").arg(data.seconds) })
        const submit = find(drawer, "submitButton")
        compare(submit.text, data.text)
        verify(!submit.enabled)
        compare(find(drawer, "buttonLabel").color, Theme.subtleTextColor)
        drawer.actionText = Translations.t("purchase")
        drawer.canSubmit = true
        compare(submit.text, Translations.t("purchase"))
        verify(submit.enabled)
    }

    // Drawer behaviour

    function test_dragClosesOnlyWhenAllowed() {
        const drawer = createDrawer({ interactiveEnabled: true })
        verify(!drawer.interactive, "a closed drawer never opens by a swipe")
        drawer.open()
        tryCompare(drawer, "opened", true)
        verify(drawer.interactive)
        drawer.interactiveEnabled = false
        verify(!drawer.interactive)
    }

    function test_sizeFollowsContent() {
        const drawer = openDrawer()
        compare(drawer.width, testCase.width)
        verify(drawer.height <= testCase.height * 0.95 + 0.5)
        store.paymentMethods = [wechat, alipay, card, card, card, card, card, card, card, card, card, card]
        tryVerify(() => drawer.height >= testCase.height * 0.95 - 0.5, 3000, "a long list is capped")
        const scroll = find(drawer, "checkoutScroll")
        verify(scroll.interactive, "and scrolls")
        verify(find(drawer, "submitButton").visible)
        // Tab through the rows: the focused one is scrolled into view.
        find(drawer, "paymentRow0").forceActiveFocus()
        for (let i = 1; i < 12; ++i)
            keyClick(Qt.Key_Tab)
        const last = find(drawer, "paymentRow11")
        verify(last.activeFocus)
        const top = last.mapToItem(scroll, 0, 0).y
        verify(top >= 0 && top + last.height <= scroll.height + 0.5, "the focused row is in view")
        verify(scroll.contentY > 0)
    }

    function test_escapeCloses() {
        const drawer = openDrawer()
        keyClick(Qt.Key_Escape)
        tryCompare(drawer, "visible", false)
    }

    function test_keyboardReachesEveryControl() {
        const drawer = openDrawer({ canSubmit: true, selectedPaymentIndex: 0 })
        find(drawer, "paymentRow0").forceActiveFocus()
        const order = ["paymentRow1", "paymentRow2", "couponField", "applyCouponButton", "submitButton"]
        for (const name of order) {
            keyClick(Qt.Key_Tab)
            verify(find(drawer, name).activeFocus, name + " takes the focus")
        }
        keyClick(Qt.Key_Space)
        compare(drawer.events, ["submit"], "Space presses the focused button")
    }
}
