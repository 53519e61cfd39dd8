import QtQuick
import QtTest
import appclient
import "storeFixtures.js" as Fixtures

// The store page's checkout against the fake store: the no-refund confirmation, the quote and
// the coupon, the submission's calls in order, the choice of the payment link (only http and
// https links reach the opener, a recorder here), the payment overlay's states, the status
// polling cadence and the payment-link cooldown.
TestCase {
    id: testCase
    name: "StorePageCheckout"
    width: 480
    height: 900
    visible: true
    when: windowShown

    property var openedLinks: []
    property bool openerAccepts: true
    property var originalHandler: null

    Component {
        id: pageComponent
        StorePage {
            width: 460
            height: 860
            active: true
        }
    }

    // The links no browser took, as the window's notice hears of them.
    SignalSpy {
        id: linkFailures
        target: LinkOpener
        signalName: "failed"
    }

    // Links that pass the scheme check land here instead of in a browser.
    function initTestCase() {
        originalHandler = LinkOpener.handler
        LinkOpener.handler = function (url) {
            testCase.openedLinks = testCase.openedLinks.concat([url])
            return testCase.openerAccepts
        }
    }

    function cleanupTestCase() {
        LinkOpener.handler = originalHandler
    }

    function init() {
        Translations.currentLanguage = "en"
        Fixtures.resetFakes(store, auth, subscribeHandler, subscriptionPresentation)
        openedLinks = []
        openerAccepts = true
        linkFailures.clear()
    }

    function createPage() {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page !== null, "StorePage loads")
        return page
    }

    function find(parent, name) {
        const item = findChild(parent, name)
        verify(item !== null, name + " exists")
        return item
    }

    // Clicks an item once the layouts have placed it.
    function click(item) {
        frameWaiter.waitForFrame(item)
        mouseClick(item)
    }

    function typeText(text) {
        for (const ch of text)
            keyClick(ch)
    }

    function option(page, quantity) {
        return page.catalogPlanOptions.find(function (entry) { return entry.quantity === quantity })
    }

    // Chooses the 3-month option of plan 7, confirms the policy and waits for the drawer.
    function openCheckout(page) {
        page.selectPlanOption(option(page, 3))
        tryCompare(find(page, "noRefundDialog"), "opened", true)
        page.proceedAfterNoRefundConfirmation()
        const drawer = find(page, "purchaseDrawer")
        tryCompare(drawer, "opened", true)
        return drawer
    }

    function purchase(page) {
        const drawer = openCheckout(page)
        store.clearCalls()
        page.submitCheckout()
        tryCompare(drawer, "visible", false)
    }

    // No-refund confirmation

    function test_optionAsksForTheConfirmation() {
        const page = createPage()
        const dialog = find(page, "noRefundDialog")
        click(find(page, "storePlanOption-7-3"))
        tryCompare(dialog, "opened", true)
        compare(page.pendingCheckoutMode, "plan")
        compare(dialog.parent, testCase.Window.window.contentItem, "the dialog covers the window")
        compare(dialog.z, 115)
        compare(store.callCount("preCreateOrder"), 0, "nothing is quoted before the confirmation")
        click(find(page, "noRefundUnderstandButton"))
        tryCompare(find(page, "purchaseDrawer"), "opened", true)
        compare(store.lastArgs("preCreateOrder"), [7, 3, 3, ""])
        verify(page.checkoutPreviewValid)
        compare(page.displayedAmount, 27)
        compare(page.displayedOriginalPrice, 30)
        compare(find(page, "purchaseDrawer").planTitle, "Pro · 3 Months")
        compare(find(page, "purchaseDrawer").planSubtitle, "¥27.00")
    }

    function test_escapeOnTheDialog_data() {
        return [
            { tag: "plan: the option stays selected", reset: false },
            { tag: "reset: reset mode ends", reset: true }
        ]
    }

    function test_escapeOnTheDialog(data) {
        const page = createPage()
        const dialog = find(page, "noRefundDialog")
        if (data.reset)
            page.openResetTrafficCheckout()
        else
            page.selectPlanOption(option(page, 3))
        tryCompare(dialog, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(page.pendingCheckoutMode, "")
        compare(page.resetTrafficMode, false)
        compare(page.selectedCheckoutPlanId, data.reset ? 0 : 7)
        verify(!find(page, "purchaseDrawer").opened)
    }

    function test_eligibilityLostWhileConfirming_data() {
        return [
            { tag: "plan restricted", restrict: true, key: "store_plan_unavailable" },
            { tag: "eligibility unknown", restrict: false, key: "store_plan_verification_required" }
        ]
    }

    function test_eligibilityLostWhileConfirming(data) {
        const page = createPage()
        page.selectPlanOption(option(page, 3))
        tryCompare(find(page, "noRefundDialog"), "opened", true)
        if (data.restrict)
            store.restrictedPlanIds = [7]
        else
            store.hasPurchaseEligibility = false
        page.proceedAfterNoRefundConfirmation()
        compare(page.selectedCheckoutPlanId, 0)
        compare(find(page, "storeErrorText").text, Translations.t(data.key))
        wait(300)
        verify(!find(page, "purchaseDrawer").opened)
        compare(store.callCount("preCreateOrder"), 0)
    }

    // Quote and coupon

    function test_failedQuoteOpensTheDrawerWithItsError() {
        store.failNext("preCreateOrder", "Server error, please try again later")
        const page = createPage()
        const drawer = openCheckout(page)
        compare(drawer.errorMessage, "Server error, please try again later")
        verify(!page.checkoutPreviewValid)
        verify(!drawer.canSubmit, "no purchase without a quote")
    }

    function test_coupon_data() {
        return [
            { tag: "rejected: the last good quote stays", coupon: " BAD ", failure: "coupon does not exist", applied: "",
              error: "coupon_invalid", amount: 27, discount: 0, valid: true, quoted: "BAD" },
            { tag: "rejected for another reason", coupon: "X", failure: "Server error, please try again later", applied: "",
              error: "error_server", amount: 27, discount: 0, valid: true, quoted: "X" },
            { tag: "accepted", coupon: "SAVE5", applied: "SAVE5", error: "", amount: 22, discount: 5, valid: true, quoted: "SAVE5" },
            { tag: "empty field: a quote without coupon", coupon: "   ", applied: "", error: "", amount: 27, discount: 0, valid: true, quoted: "" }
        ]
    }

    function test_coupon(data) {
        store.quotesByCoupon = { "SAVE5": { price: 30, amount: 22, coupon_discount: 5 } }
        const page = createPage()
        const drawer = openCheckout(page)
        if (data.failure)
            store.failNext("preCreateOrder", data.failure)
        drawer.couponApplyRequested(data.coupon)
        compare(store.lastArgs("preCreateOrder")[3], data.quoted)
        compare(page.appliedCoupon, data.applied)
        compare(drawer.errorMessage, data.error === "" ? "" : Translations.t(data.error))
        compare(page.checkoutPreviewValid, data.valid)
        compare(page.displayedAmount, data.amount)
        compare(page.displayedDiscount, data.discount)
        compare(page.hasBreakdownRows, data.discount > 0)
        verify(!page.couponApplyInProgress)
        compare(drawer.canSubmit, data.valid)
    }

    // The order carries exactly the coupon the drawer shows as applied: emptying the field drops
    // it (with a new quote), and a text typed but not applied leaves the applied one in force.
    function test_orderCarriesTheCouponTheDrawerShows_data() {
        return [
            { tag: "field emptied", edit: "", requote: true, sent: "", applied: "", amount: 27, submits: true },
            { tag: "field emptied, its quote fails", edit: "", requote: true, failure: "Server error, please try again later",
              sent: undefined, applied: "", amount: 27, submits: false },
            { tag: "another code typed, not applied", edit: "OTHER", requote: false, sent: "SAVE5", applied: "SAVE5",
              amount: 22, submits: true }
        ]
    }

    function test_orderCarriesTheCouponTheDrawerShows(data) {
        store.quotesByCoupon = { "SAVE5": { price: 30, amount: 22, coupon_discount: 5 } }
        const page = createPage()
        const drawer = openCheckout(page)
        const field = find(drawer, "couponField")
        const applied = find(drawer, "appliedCouponText")
        verify(!applied.visible, "no coupon yet")
        click(field)
        typeText("SAVE5")
        click(find(drawer, "applyCouponButton"))
        compare(page.appliedCoupon, "SAVE5")
        compare(page.displayedDiscount, 5)
        verify(applied.visible)
        compare(applied.text, "Coupon applied: SAVE5")
        compare(applied.Accessible.name, applied.text)

        store.clearCalls()
        if (data.failure)
            store.failNext("preCreateOrder", data.failure)
        field.forceActiveFocus()
        keySequence(StandardKey.SelectAll)
        if (data.edit === "")
            keyClick(Qt.Key_Backspace)
        else
            typeText(data.edit)
        compare(field.text, data.edit)
        compare(store.callCount("preCreateOrder"), data.requote ? 1 : 0)
        if (data.requote)
            compare(store.lastArgs("preCreateOrder")[3], "", "quoted without the coupon")
        compare(page.appliedCoupon, data.applied)
        compare(applied.visible, data.applied !== "")
        compare(page.displayedAmount, data.amount)
        compare(drawer.canSubmit, data.submits)

        store.clearCalls()
        page.submitCheckout()
        if (data.submits) {
            tryCompare(drawer, "visible", false)
            compare(store.lastArgs("createOrder"), [7, 3, 3, data.sent])
        } else {
            compare(store.callCount("createOrder"), 0, "nothing is ordered without a quote of what is shown")
        }
    }

    function test_paymentPickAsksForANewQuote() {
        const page = createPage()
        const drawer = openCheckout(page)
        drawer.paymentSelected(0)
        compare(store.callCount("preCreateOrder"), 1, "the chosen method with a valid quote: nothing new")
        drawer.paymentSelected(1)
        compare(page.selectedPaymentIndex, 1)
        compare(store.lastArgs("preCreateOrder"), [7, 3, 4, ""])
        verify(page.checkoutPreviewValid)
    }

    function test_shrinkingMethodList() {
        const page = createPage()
        page.selectedPaymentIndex = 1
        store.paymentMethods = [Fixtures.paymentMethods()[0]]
        compare(page.selectedPaymentIndex, 0)
        store.paymentMethods = []
        compare(page.selectedPaymentIndex, -1)
    }

    // Submission

    function test_submissionCallsInOrder() {
        const page = createPage()
        openCheckout(page)
        store.clearCalls()
        const drawer = find(page, "purchaseDrawer")
        verify(drawer.canSubmit)
        page.submitCheckout()
        compare(store.callNames(), ["createOrder", "checkoutOrder", "fetchOrderStatus"])
        compare(store.lastArgs("createOrder"), [7, 3, 3, ""])
        compare(store.lastArgs("checkoutOrder"), ["202601010000001", ""])
        compare(store.lastArgs("fetchOrderStatus"), ["202601010000001"])
        compare(openedLinks, ["https://pay.example.com/checkout/202601010000001"])
        compare(page.paymentState, "waiting")
        verify(page.paymentOverlayOpen)
        verify(!page.purchaseInProgress)
        tryCompare(drawer, "visible", false)
        compare(find(page, "paymentOrderNumber").text, "202601010000001")
        verify(find(page, "paymentReturnButton").visible)
        verify(!find(page, "paymentOkButton").visible)
    }

    function test_resetSubmission() {
        const page = createPage()
        page.openResetTrafficCheckout()
        tryCompare(find(page, "noRefundDialog"), "opened", true)
        page.proceedAfterNoRefundConfirmation()
        const drawer = find(page, "purchaseDrawer")
        tryCompare(drawer, "opened", true)
        verify(!drawer.couponEnabled)
        compare(drawer.planTitle, Translations.t("reset_traffic_title"))
        compare(page.displayedAmount, 5)
        compare(store.callCount("preCreateOrder"), 0, "a reset needs no quote")
        store.clearCalls()
        page.submitCheckout()
        compare(store.callNames(), ["createResetTrafficOrder", "checkoutOrder", "fetchOrderStatus"])
        compare(store.lastArgs("createResetTrafficOrder"), [501, 3])
        compare(page.paymentState, "waiting")
    }

    function test_linkChoice_data() {
        return [
            { tag: "checkout URL first", reply: { checkout_url: "https://pay.example/c", payurl: "https://pay.example/p" },
              link: "https://pay.example/c", state: "waiting" },
            { tag: "pay URL", reply: { payurl: "http://pay.example/p" }, link: "http://pay.example/p", state: "waiting" },
            { tag: "pay_url spelling", reply: { pay_url: "https://pay.example/q" }, link: "https://pay.example/q", state: "waiting" },
            { tag: "QR text of a QR checkout", reply: { type: "qr", qrcode: "https://qr.example/x" }, link: "https://qr.example/x", state: "waiting" },
            { tag: "QR text of another type", reply: { type: "link", qrcode: "https://qr.example/x" }, link: "", state: "closed" },
            { tag: "an app scheme is never opened", reply: { urlscheme: "alipays://platformapi/start" }, link: "", state: "failed",
              refused: true },
            { tag: "a script link is never opened", reply: { checkout_url: "javascript:alert(1)" }, link: "", state: "failed",
              refused: true },
            { tag: "a file link is never opened", reply: { checkout_url: "file:///etc/passwd" }, link: "", state: "failed",
              refused: true },
            { tag: "no browser takes the link: reported, the order followed",
              reply: { checkout_url: "https://pay.example/c" }, refuse: true, link: "https://pay.example/c", state: "waiting" }
        ]
    }

    function test_linkChoice(data) {
        if (data.refused)
            ignoreWarning(/refused a link that is not http or https/)
        store.checkoutReply = data.reply
        openerAccepts = !data.refuse
        const page = createPage()
        purchase(page)
        compare(openedLinks, data.link === "" ? [] : [data.link])
        if (data.state === "closed") {
            verify(!page.paymentOverlayOpen)
            compare(find(page, "storeErrorText").text, Translations.t("error_checkout_url_missing"))
            compare(store.callCount("fetchOrderStatus"), 0)
            return
        }
        compare(page.paymentState, data.state)
        if (data.state === "failed") {
            compare(page.paymentOverlayMessage(), Translations.t("error_checkout_url_missing"))
            compare(store.callCount("fetchOrderStatus"), 0, "no polling")
            verify(!page.paymentLinkCooldownActive, "no cooldown")
        } else {
            verify(page.paymentLinkCooldownActive)
            compare(store.callCount("fetchOrderStatus"), 1, "the order is followed")
            compare(linkFailures.count, data.refuse === true ? 1 : 0)
            if (data.refuse === true)
                compare(linkFailures.signalArguments[0][0], data.link)
        }
    }

    function test_checkoutUrlForPlatform() {
        const page = createPage()
        compare(page.checkoutUrlForPlatform("", "qr", "", "", ""), "")
        compare(page.checkoutUrlForPlatform("", "", "", "", "weixin://pay"), "weixin://pay")
        compare(page.checkoutDeviceForPayment(Fixtures.paymentMethods()[0]), "", "the desktop sends no device")
        verify(!page.shouldUseAndroidJumpCheckout(Fixtures.paymentMethods()[0]))
    }

    function test_orderFailures_data() {
        return [
            { tag: "not logged in", call: "createOrder", error: "Not logged in", state: "failed", message: "error_auth_required" },
            { tag: "backend message", call: "createOrder", error: "Failed to create order", state: "failed", message: "error_order_failed" },
            { tag: "refused without a report", call: "createOrder", drop: true, state: "failed", message: "error_unknown" },
            { tag: "expired session: flash, then failed", call: "createOrder", error: "Authentication expired, please log in again",
              state: "failed", message: "error_unknown", flash: "error_auth_expired_title" },
            { tag: "lost connection: flash, then failed", call: "createOrder", error: "Connection timed out",
              state: "failed", message: "error_unknown", flash: "error_connection_restart_title" },
            { tag: "checkout failed", call: "checkoutOrder", error: "Failed to checkout", state: "failed", message: "error_order_failed" },
            { tag: "checkout without links", reply: { type: "card" }, state: "failed", message: "error_checkout_url_missing" },
            { tag: "checkout answered nothing", call: "checkoutOrder", drop: true, state: "failed", message: "error_unknown" }
        ]
    }

    function test_orderFailures(data) {
        if (data.reply)
            store.checkoutReply = data.reply
        const page = createPage()
        openCheckout(page)
        if (data.drop)
            store.dropNext(data.call)
        else if (data.call)
            store.failNext(data.call, data.error)
        page.submitCheckout()
        compare(page.paymentState, data.state)
        verify(page.paymentOverlayOpen)
        compare(page.paymentOverlayMessage(), Translations.t(data.message))
        compare(page.paymentOverlayTitle(), Translations.t("payment_failed_title"))
        verify(!page.purchaseInProgress)
        compare(openedLinks, [])
        verify(find(page, "paymentOkButton").visible)
        verify(!find(page, "paymentOrderNumber").visible)
        const flash = find(page, "storeFlash")
        compare(flash.active, data.flash !== undefined)
        if (data.flash)
            compare(flash.title, Translations.t(data.flash))
    }

    // A failure of a load that runs beside the order is the page's, not the order's.
    function test_backgroundFailureDuringTheOrder() {
        const page = createPage()
        openCheckout(page)
        const reportLoadFailure = function (name) {
            if (name === "createOrder")
                store.operationFailed("store_catalog_incomplete")
        }
        store.callStarted.connect(reportLoadFailure)
        page.submitCheckout()
        store.callStarted.disconnect(reportLoadFailure)
        compare(page.paymentState, "waiting", "the order went on")
        compare(openedLinks.length, 1)
        compare(find(page, "storeErrorText").text, Translations.t("store_catalog_incomplete"))
    }

    function test_balanceCheckoutEndsPaid() {
        store.checkoutReply = { type: "balance" }
        const page = createPage()
        const refreshes = auth.refreshUserInfoCalls
        const fetches = subscribeHandler.fetchCalls
        purchase(page)
        compare(page.paymentState, "success")
        verify(page.paymentOverlayOpen)
        verify(!page.purchaseInProgress)
        compare(openedLinks, [])
        compare(auth.refreshUserInfoCalls, refreshes + 1)
        compare(subscribeHandler.fetchCalls, fetches + 1)
        compare(store.callCount("refreshStoreData"), 1)
    }

    // Overlay and polling

    function test_overlayLayer() {
        const page = createPage()
        purchase(page)
        const overlay = find(page, "paymentOverlay")
        compare(overlay.parent, testCase.Window.window.contentItem)
        compare(overlay.z, 110)
        verify(overlay.visible)
        compare(overlay.width, testCase.Window.window.contentItem.width)
        verify(!find(page, "storeScroll").enabled, "nothing beneath takes the focus")
    }

    function test_statusOutcomes_data() {
        return [
            { tag: "paid", status: 2, state: "success", title: "payment_success_title", message: "payment_success_message", paid: true },
            { tag: "paid (5)", status: 5, state: "success", title: "payment_success_title", message: "payment_success_message", paid: true },
            { tag: "cancelled", status: 3, state: "failed", title: "payment_failed_title", message: "payment_failed_message" },
            { tag: "closed", status: 4, state: "failed", title: "payment_failed_title", message: "payment_failed_message" },
            { tag: "still open", status: 1, state: "waiting", title: "payment_processing_title", message: "payment_waiting_message" }
        ]
    }

    function test_statusOutcomes(data) {
        const page = createPage()
        purchase(page)
        const refreshes = auth.refreshUserInfoCalls
        const fetches = subscribeHandler.fetchCalls
        store.answerOrderStatus("202601010000001", data.status)
        compare(page.paymentState, data.state)
        compare(find(page, "paymentOverlayTitle").text, Translations.t(data.title))
        compare(find(page, "paymentOverlayMessage").text, Translations.t(data.message))
        compare(auth.refreshUserInfoCalls, refreshes + (data.paid ? 1 : 0))
        compare(subscribeHandler.fetchCalls, fetches + (data.state === "waiting" ? 0 : 1))
        compare(store.callCount("refreshStoreData"), data.paid ? 1 : 0)
        compare(find(page, "paymentPollTimer").running, data.state === "waiting")
        compare(find(page, "paymentOrderNumber").visible, data.state === "waiting")
        compare(find(page, "paymentBusyIndicator").visible, data.state === "waiting")
        compare(find(page, "paymentStatusIcon").visible, data.state !== "waiting")
    }

    function test_statusForAnotherOrderIsIgnored() {
        const page = createPage()
        purchase(page)
        store.answerOrderStatus("other", 2)
        compare(page.paymentState, "waiting")
    }

    function test_statusErrors() {
        const page = createPage()
        purchase(page)
        const message = find(page, "paymentOverlayMessage")
        store.orderStatusFailed("202601010000001", "Connection timed out")
        compare(page.paymentState, "waiting", "inconclusive: waiting goes on")
        compare(message.text, Translations.t("error_timeout"))
        verify(find(page, "paymentPollTimer").running)
        store.answerOrderStatus("202601010000001", 1)
        compare(message.text, Translations.t("payment_waiting_message"))
        store.orderStatusFailed("202601010000001", "Authentication expired, please log in again")
        verify(!page.paymentOverlayOpen, "the overlay closes")
        compare(page.paymentState, "waiting", "with its state kept")
        verify(!find(page, "paymentPollTimer").running)
        compare(find(page, "storeFlash").title, Translations.t("error_auth_expired_title"))
    }

    function test_pollingCadence() {
        store.orderStatuses = [1]
        const page = createPage()
        purchase(page)
        const timer = find(page, "paymentPollTimer")
        compare(store.callCount("fetchOrderStatus"), 1, "the first poll comes at once")
        compare(page.paymentPollAttempts, 1)
        compare(timer.interval, 3000)
        verify(timer.running)
        verify(timer.repeat)
        wait(2500)
        compare(store.callCount("fetchOrderStatus"), 1, "nothing before the interval")
        tryVerify(function () { return store.callCount("fetchOrderStatus") === 2 }, 1500)
        compare(page.paymentPollAttempts, 2)
    }

    function test_pollLimit() {
        const page = createPage()
        purchase(page)
        page.paymentPollAttempts = 99
        store.orderStatusDelay = 100000
        page.pollPaymentStatus()
        compare(page.paymentPollAttempts, 100)
        compare(page.paymentState, "waiting")
        page.pollPaymentStatus()
        compare(page.paymentState, "timeout")
        compare(find(page, "paymentOverlayTitle").text, Translations.t("payment_timeout_title"))
        verify(!find(page, "paymentPollTimer").running)
        store.answerOrderStatus("202601010000001", 2)
        compare(page.paymentState, "success", "a late reply still counts")
    }

    function test_pollInFlightCountsAsAnAttempt() {
        store.orderStatusDelay = 100000
        const page = createPage()
        purchase(page)
        page.pollPaymentStatus()
        compare(page.paymentPollAttempts, 2)
        compare(store.callCount("fetchOrderStatus"), 2)
        verify(store.orderStatusInFlight)
    }

    function test_leavingPausesPolling() {
        const page = createPage()
        purchase(page)
        const timer = find(page, "paymentPollTimer")
        page.menuOpen = true
        page.active = false
        verify(!timer.running)
        verify(page.paymentOverlayOpen)
        compare(page.paymentPollAttempts, 1)
        page.pollPaymentStatus()
        compare(store.callCount("fetchOrderStatus"), 1, "no poll while hidden")
        page.menuOpen = false
        page.active = true
        verify(timer.running)
        compare(store.callCount("fetchOrderStatus"), 1, "no immediate poll on return")
        compare(page.paymentPollAttempts, 1)
        compare(page.selectedCheckoutPlanId, 7, "the selection stays while the overlay is open")
    }

    function test_returnToStore() {
        const page = createPage()
        purchase(page)
        click(find(page, "paymentReturnButton"))
        verify(!page.paymentOverlayOpen)
        compare(page.paymentState, "idle")
        compare(page.paymentOrderNo, "")
        compare(store.callNames().slice(-1), ["cancelOrderStatusPolling"])
        verify(!store.orderStatusInFlight)
        verify(page.paymentLinkCooldownActive, "the cooldown runs on")
        page.selectedCheckoutPlanId = 7
        const drawer = find(page, "purchaseDrawer")
        drawer.open()
        tryCompare(drawer, "opened", true)
        verify(!drawer.canSubmit)
        verify(/^Try again in (30|29)s$/.test(drawer.actionText), drawer.actionText)
    }

    function test_okKeepsTheSelectionAndTheCooldown() {
        const page = createPage()
        purchase(page)
        store.answerOrderStatus("202601010000001", 3)
        click(find(page, "paymentOkButton"))
        verify(!page.paymentOverlayOpen)
        compare(page.paymentState, "idle")
        compare(page.selectedCheckoutPlanId, 7)
        verify(page.paymentLinkCooldownActive)
    }

    function test_cooldownCountsDown() {
        const page = createPage()
        const drawer = find(page, "purchaseDrawer")
        page.paymentLinkCooldownEndsAtMs = Date.now() + 1500
        page.refreshPaymentLinkCooldown()
        compare(page.paymentLinkCooldownSecondsRemaining, 2)
        compare(drawer.actionText, "Try again in 2s")
        page.startPaymentLinkCooldown()
        compare(drawer.actionText, "Try again in 30s")
        verify(find(page, "paymentLinkCooldownTimer").running)
        page.paymentLinkCooldownEndsAtMs = Date.now() + 900
        page.refreshPaymentLinkCooldown()
        compare(drawer.actionText, "Try again in 1s")
        tryCompare(drawer, "actionText", Translations.t("purchase"), 2500)
        compare(page.paymentLinkCooldownEndsAtMs, 0)
        verify(!find(page, "paymentLinkCooldownTimer").running)
    }

    function test_submitRefusedDuringTheCooldown() {
        const page = createPage()
        openCheckout(page)
        page.startPaymentLinkCooldown()
        store.clearCalls()
        page.submitCheckout()
        compare(store.callNames(), [])
        verify(!page.paymentOverlayOpen)
    }

    function test_leavingWithAClosedOverlayResetsIt() {
        const page = createPage()
        purchase(page)
        store.orderStatusFailed("202601010000001", "Authentication expired, please log in again")
        verify(!page.paymentOverlayOpen)
        page.active = false
        compare(page.paymentState, "idle")
        compare(page.paymentOrderNo, "")
    }
}
