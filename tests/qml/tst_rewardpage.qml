import QtQuick
import QtQuick.Controls
import QtTest
import appclient

// The rewards page against the fakes: signed-out prompts, the invite code and its copy,
// the offer, local refusals, the redemption through the store's balance order with its
// successes and failures, and the busy state that always ends.
TestCase {
    id: testCase
    name: "RewardPage"
    width: 420
    height: 800
    visible: true
    when: windowShown

    readonly property var monthly: ({ id: 7, name: "Pro", description: "", unit_price: 30, unit_time: "Month",
                                      show: true, sell: true, quantities: [1, 3], discount: [], traffic: 107374182400,
                                      speed_limit: 0, device_limit: 3, reset_cycle: 1 })
    readonly property var yearly: ({ id: 8, name: "Pro Year", description: "", unit_price: 29.9, unit_time: "Year",
                                     show: true, sell: true, quantities: [1], discount: [], traffic: 0,
                                     speed_limit: 0, device_limit: 0, reset_cycle: 0 })
    readonly property var alipay: ({ id: 2, name: "Alipay", platform: "alipay" })
    readonly property var balance: ({ id: 9, name: "Balance", platform: "balance" })

    Component {
        id: pageComponent
        RewardPage {
            width: testCase.width
            height: testCase.height
            property var requests: []
            onLoginRequested: requests.push("login")
        }
    }

    TextEdit {
        id: pasteTarget
        width: 1
        height: 1
        opacity: 0
    }

    function init() {
        Translations.currentLanguage = "en"
        store.reset()
        store.plans = [monthly]
        store.hasStoreData = true
        store.hasPurchaseEligibility = true
        store.paymentMethods = [alipay, balance]
        store.clearCalls()
        auth.isLoggedIn = true
        auth.isLoading = false
        auth.userReferCode = "QUMO42"
        auth.userBalance = 100
        auth.refreshUserInfoCalls = 0
        subscribeHandler.fetchCalls = 0
        subscribeHandler.calls = []
    }

    function cleanup() {
        Translations.currentLanguage = "en"
    }

    function createPage(properties) {
        const page = createTemporaryObject(pageComponent, testCase, Object.assign({ active: true }, properties || {}))
        verify(page !== null, "RewardPage loads")
        return page
    }

    function find(parent, name) {
        const item = findChild(parent, name)
        verify(item !== null, name + " exists")
        return item
    }

    function drawerOf(page) {
        return find(page, "redeemCheckoutDrawer")
    }

    function drawerItem(page, name) {
        const item = findChild(drawerOf(page).contentItem, name)
        verify(item !== null, name + " exists in the drawer")
        return item
    }

    function flash(page) {
        const banner = find(page, "redeemFlash")
        return banner.active ? (banner.success ? "ok|" : "error|") + banner.title + "|" + banner.message : ""
    }

    function openRedeemDrawer(page) {
        mouseClick(find(page, "redeemButton"))
        const drawer = drawerOf(page)
        tryCompare(drawer, "opened", true)
        return drawer
    }

    function submit(page) {
        const button = drawerItem(page, "submitButton")
        verify(button.enabled, "the drawer can submit")
        mouseClick(button)
    }

    // Signed out and loading

    function test_signedOut() {
        auth.isLoggedIn = false
        auth.userReferCode = ""
        auth.userBalance = 0
        const page = createPage()
        compare(find(page, "inviteTitle").text, "Please log in")
        verify(find(page, "inviteLoginHint").visible)
        verify(!find(page, "inviteCodeText").visible)
        const invite = find(page, "inviteActionButton")
        verify(invite.enabled)
        compare(invite.text, "Log In")
        compare(find(page, "pointsBalanceText").text, "Log in to view your reward points.")
        compare(find(page, "optionLabel").text, "--")
        compare(find(page, "optionCost").text, "--")
        const redeem = find(page, "redeemButton")
        verify(redeem.enabled)
        compare(redeem.text, "Redeem")
        verify(!find(page, "rewardPullToRefresh").enabled)
        mouseClick(invite)
        mouseClick(redeem)
        compare(page.requests, ["login", "login"])
        compare(auth.refreshUserInfoCalls, 0, "nothing is loaded while signed out")
        compare(store.calls.length, 0)
        verify(!drawerOf(page).visible)
    }

    function test_signedInBeforeTheUserInfo() {
        auth.userReferCode = ""
        auth.userBalance = 0
        const page = createPage()
        compare(find(page, "inviteTitle").text, "My Invite Code")
        const code = find(page, "inviteCodeText")
        compare(code.text, "Invite code is loading...")
        compare(code.color, Theme.mutedTextColor)
        const invite = find(page, "inviteActionButton")
        verify(!invite.enabled)
        mouseClick(invite)
        verify(!page.inviteCopied)
        compare(find(page, "pointsBalanceText").text, "0.00")
    }

    function test_loadsOncePerSignIn() {
        store.hasPurchaseEligibility = false
        const page = createPage({ active: false })
        compare(auth.refreshUserInfoCalls, 0)
        page.active = true
        compare(auth.refreshUserInfoCalls, 1)
        compare(subscribeHandler.calls, ["ensureNodesLoaded"], "the eligibility comes from the subscriptions")
        compare(store.callNames(), ["ensureStoreData"])
        page.active = false
        page.active = true
        compare(auth.refreshUserInfoCalls, 1, "a later visit only ensures the store data")
        compare(store.callCount("ensureStoreData"), 2)
        auth.loginSucceeded()
        compare(auth.refreshUserInfoCalls, 2, "a new sign-in asks again")
    }

    // Invite code

    function test_copyInviteCode() {
        const page = createPage()
        const invite = find(page, "inviteActionButton")
        compare(invite.text, "Share Now")
        mouseClick(invite)
        verify(page.inviteCopied)
        compare(invite.text, "Copied")
        tryCompare(invite.background, "color", Theme.successColor)
        pasteTarget.text = ""
        pasteTarget.paste()
        compare(pasteTarget.text, "QUMO42", "the clipboard holds the code")
        wait(900)
        mouseClick(invite)
        wait(900)
        verify(page.inviteCopied, "a second copy restarts the 1600 ms")
        tryCompare(page, "inviteCopied", false, 1500)
        compare(invite.text, "Share Now")
    }

    // The offer

    function test_offer_data() {
        return [
            { tag: "store data not loaded", setup: () => { store.hasStoreData = false; store.plans = [] },
              label: "Loading...", cost: "Loading...", enabled: false },
            { tag: "no eligibility yet", setup: () => { store.hasPurchaseEligibility = false },
              label: "We could not verify your current plan. Refresh this page before purchasing.",
              cost: "We could not verify your current plan. Refresh this page before purchasing.", enabled: false },
            { tag: "no purchasable plan", setup: () => { store.plans = [] },
              label: "This plan or duration is unavailable. Refresh this page and try again.",
              cost: "This plan or duration is unavailable. Refresh this page and try again.", enabled: false },
            { tag: "monthly plan", setup: () => {}, label: "Monthly Pass", cost: "30 points", enabled: true },
            { tag: "yearly plan", setup: () => { store.plans = [yearly, monthly] },
              label: "1 yr", cost: "29.90 points", enabled: true },
            { tag: "yearly plan in Chinese", setup: () => { Translations.currentLanguage = "zh"; store.plans = [yearly] },
              label: "1年", cost: "29.90 " + Translations.zh.points_unit, enabled: true },
            { tag: "first plan not for sale", setup: () => { store.plans = [Object.assign({}, yearly, { sell: false }), monthly] },
              label: "Monthly Pass", cost: "30 points", enabled: true }
        ]
    }

    function test_offer(data) {
        data.setup()
        const page = createPage()
        compare(find(page, "optionLabel").text, data.label)
        compare(find(page, "optionCost").text, data.cost)
        compare(find(page, "redeemButton").enabled, data.enabled)
    }

    function test_offerFollowsTheCatalogue() {
        store.plans = []
        const page = createPage()
        verify(!page.rewardStorePlanReady)
        store.plans = [monthly]
        verify(page.rewardStorePlanReady, "subscriptionsChanged re-reads the plans")
        compare(find(page, "optionLabel").text, "Monthly Pass")
    }

    function test_durationLabels_data() {
        return [
            { tag: "month, English", quantity: 1, unit: "Month", language: "en", label: "1 mo", title: "Monthly Pass" },
            { tag: "month, Chinese", quantity: 1, unit: "Month", language: "zh", label: "1月", title: Translations.zh.plan_month_card },
            { tag: "three months", quantity: 3, unit: "month", language: "en", label: "3 mo", title: "3 mo" },
            { tag: "year, Traditional", quantity: 1, unit: "Year", language: "zh-Hant", label: "1年", title: "1年" },
            { tag: "week", quantity: 1, unit: " Week ", language: "en", label: "1 wk", title: "1 wk" },
            { tag: "day in Chinese characters", quantity: 2, unit: "天", language: "en", label: "2 day", title: "2 day" },
            { tag: "unknown unit kept", quantity: 2, unit: "Hour", language: "en", label: "2 Hour", title: "2 Hour" },
            { tag: "no unit", quantity: 1, unit: undefined, language: "en", label: "1 ", title: "1 " }
        ]
    }

    function test_durationLabels(data) {
        Translations.currentLanguage = data.language
        const page = createPage()
        compare(page.planQuantityLabel(data.quantity, data.unit, data.language), data.label)
        compare(page.planOptionTitle(data.quantity, data.unit, data.language), data.title)
    }

    function test_pointCosts_data() {
        return [
            { tag: "whole", value: 30, text: "30 points" },
            { tag: "fraction", value: 29.9, text: "29.90 points" },
            { tag: "almost whole", value: 29.9996, text: "30 points" },
            { tag: "missing", value: undefined, text: "0 points" }
        ]
    }

    function test_pointCosts(data) {
        const page = createPage()
        compare(page.formatPointCost(data.value), data.text)
    }

    // Local refusals

    function test_localRefusals_data() {
        return [
            { tag: "balance below the cost", balance: 29.99, methods: [alipay, balance],
              opens: false, button: "Insufficient balance" },
            { tag: "balance equal to the cost", balance: 30, methods: [alipay, balance], opens: true, button: "Redeem" },
            { tag: "no balance method", balance: 100, methods: [alipay],
              opens: false, button: "Redemption unavailable" },
            { tag: "both: only the balance is reported", balance: 10, methods: [alipay],
              opens: false, button: "Insufficient balance" }
        ]
    }

    function test_localRefusals(data) {
        auth.userBalance = data.balance
        store.paymentMethods = data.methods
        const page = createPage()
        const redeem = find(page, "redeemButton")
        mouseClick(redeem)
        if (data.opens) {
            tryCompare(drawerOf(page), "opened", true)
            compare(flash(page), "")
            return
        }
        compare(redeem.text, data.button)
        tryCompare(redeem.background, "color", Theme.dangerColor)
        compare(flash(page), "error|Redemption failed|" + data.button)
        verify(!drawerOf(page).visible)
        compare(store.callCount("createBalanceOrder"), 0)
        tryCompare(redeem, "text", "Redeem", 2500)
        verify(!page.redeemBalanceInsufficient && !page.redeemBalanceUnavailable)
    }

    function test_planNoLongerBuyable() {
        const page = createPage()
        store.restrictedPlanIds = [7]
        page.redeemSelectedPlan()
        verify(!drawerOf(page).visible)
        compare(flash(page), "error|Redemption failed|" + Translations.t("store_plan_unavailable"))
    }

    // The drawer and the redemption

    function test_drawerContent() {
        auth.userBalance = 120
        const page = createPage()
        const drawer = openRedeemDrawer(page)
        verify(drawer.pointsMode)
        compare(drawerItem(page, "planTitleText").text, "Pro · Monthly Pass")
        compare(drawerItem(page, "planSubtitleText").text, "30 points")
        compare(drawerItem(page, "pointsBalanceRowValue").text, "120 points")
        compare(drawerItem(page, "pointsCostRowValue").text, "-30 points")
        compare(drawerItem(page, "pointsRemainingRowValue").text, "90 points")
        compare(drawerItem(page, "submitButton").text, "Redeem")
        verify(drawer.canSubmit)
        page.redeemSelectedPlan()
        compare(store.callCount("createBalanceOrder"), 0, "an open drawer is not opened again")
    }

    function test_redeemSuccess() {
        store.orderNumber = "R-1001"
        const page = createPage()
        const drawer = openRedeemDrawer(page)
        const userInfoBefore = auth.refreshUserInfoCalls
        store.clearCalls()
        submit(page)
        compare(store.callNames(), ["createBalanceOrder", "checkoutOrder"])
        compare(store.lastArgs("createBalanceOrder"), [7, 1])
        compare(store.lastArgs("checkoutOrder"), ["R-1001", ""], "no device for a points order")
        verify(!page.redeemCheckoutInProgress)
        tryCompare(drawer, "visible", false)
        compare(flash(page), "ok|Redeemed|Your subscription was redeemed. Refreshing your plan now...")
        compare(auth.refreshUserInfoCalls, userInfoBefore + 1)
        compare(subscribeHandler.fetchCalls, 1)
        auth.userBalance = 70
        compare(find(page, "pointsBalanceText").text, "70.00")
    }

    function test_redeemFailures_data() {
        return [
            { tag: "order refused", script: () => store.failNext("createBalanceOrder", "Failed to create order"),
              drawerOpen: true, drawerError: "Order failed. Please try again.",
              banner: "error|Redemption failed|Order failed. Please try again." },
            { tag: "checkout refused", script: () => store.failNext("checkoutOrder", "Failed to checkout"),
              drawerOpen: true, drawerError: "Order failed. Please try again.",
              banner: "error|Redemption failed|Order failed. Please try again." },
            { tag: "checkout without link or balance", script: () => { store.checkoutReply = { type: "other" } },
              drawerOpen: true, drawerError: "Checkout link is unavailable. Please try again.",
              banner: "error|Redemption failed|Checkout link is unavailable. Please try again." },
            { tag: "balance method gone", script: () => store.failNext("createBalanceOrder", "Balance payment method is unavailable"),
              drawerOpen: true, drawerError: "Redemption unavailable", banner: "error|Redemption failed|Redemption unavailable" },
            { tag: "backend message shown as it is", script: () => store.failNext("createBalanceOrder", "<i>Plan sold out</i>"),
              drawerOpen: true, drawerError: "<i>Plan sold out</i>", banner: "error|Redemption failed|<i>Plan sold out</i>" },
            { tag: "time-out", script: () => store.failNext("checkoutOrder", "Connection timed out"),
              drawerOpen: false, drawerError: "",
              banner: "error|Connection error|Please restart the app and try again." },
            { tag: "no connection", script: () => store.failNext("createBalanceOrder", "Unable to connect to server"),
              drawerOpen: false, drawerError: "",
              banner: "error|Connection error|Please restart the app and try again." },
            { tag: "sign-in expired", script: () => store.failNext("createBalanceOrder", "Authentication expired, please log in again"),
              drawerOpen: false, drawerError: "",
              banner: "error|Sign-in required|Your session is no longer valid. Please sign in again." }
        ]
    }

    function test_redeemFailures(data) {
        const page = createPage()
        const drawer = openRedeemDrawer(page)
        data.script()
        submit(page)
        verify(!page.redeemCheckoutInProgress)
        compare(page.redeemDrawerErrorMessage, data.drawerError)
        compare(flash(page), data.banner)
        if (data.drawerOpen) {
            verify(drawer.opened)
            const error = drawerItem(page, "checkoutErrorText")
            compare(error.text, data.drawerError)
            compare(error.textFormat, Text.PlainText)
            verify(drawerItem(page, "submitButton").enabled, "the drawer's button is usable again")
        } else {
            tryCompare(drawer, "visible", false)
        }
    }

    function test_drawerErrorClearsOnEdit() {
        const page = createPage()
        openRedeemDrawer(page)
        store.failNext("createBalanceOrder", "Failed to create order")
        submit(page)
        verify(page.redeemDrawerErrorMessage !== "")
        drawerOf(page).errorClearRequested()
        compare(page.redeemDrawerErrorMessage, "")
    }

    // The busy state always ends: a points order answered with a payment link, or a call
    // that ended without any outcome, gives the drawer and the button back.
    function test_boundedBusyState_data() {
        return [
            { tag: "checkout answers with a link", script: () => { store.checkoutReply = { checkout_url: "https://pay.example.com/x" } },
              busyAfterCall: false, drawerOpenAfterCall: false, unconfirmed: true },
            { tag: "checkout ends without a signal", script: () => store.dropNext("checkoutOrder"),
              busyAfterCall: true, drawerOpenAfterCall: true, unconfirmed: true },
            { tag: "order ends without a signal", script: () => store.dropNext("createBalanceOrder"),
              busyAfterCall: false, drawerOpenAfterCall: true, unconfirmed: false }
        ]
    }

    function test_boundedBusyState(data) {
        const page = createPage()
        const drawer = openRedeemDrawer(page)
        const settle = find(page, "redeemSettleTimer")
        settle.interval = 200
        data.script()
        const userInfoBefore = auth.refreshUserInfoCalls
        submit(page)
        compare(page.redeemCheckoutInProgress, data.busyAfterCall)
        if (data.busyAfterCall) {
            compare(drawerItem(page, "submitButton").text, "Processing...")
            verify(!drawerItem(page, "submitButton").enabled)
            verify(settle.running)
        }
        tryCompare(page, "redeemCheckoutInProgress", false, 2000)
        if (data.unconfirmed) {
            tryCompare(drawer, "visible", false)
            compare(flash(page), "error|Redemption not confirmed|" + Translations.t("reward_redeem_unconfirmed_message"))
            compare(auth.refreshUserInfoCalls, userInfoBefore + 1, "the balance is fetched again")
            compare(subscribeHandler.fetchCalls, 1)
        } else {
            verify(drawer.opened)
            compare(flash(page), "")
            verify(drawerItem(page, "submitButton").enabled)
        }
        compare(store.callCount("createBalanceOrder"), 1)
        // The page is usable again.
        if (!drawer.visible) {
            mouseClick(find(page, "redeemButton"))
            tryCompare(drawer, "opened", true)
        }
    }

    function test_lateCompletionDuringTheWait() {
        const page = createPage()
        openRedeemDrawer(page)
        store.dropNext("checkoutOrder")
        submit(page)
        verify(page.redeemCheckoutInProgress)
        store.balanceCheckoutCompleted("202601010000001")
        verify(!page.redeemCheckoutInProgress)
        verify(!find(page, "redeemSettleTimer").running)
        compare(flash(page), "ok|Redeemed|Your subscription was redeemed. Refreshing your plan now...")
    }

    // What happens while the order call is running

    function test_duringTheOrder() {
        const page = createPage()
        const drawer = openRedeemDrawer(page)
        let checked = false
        const during = function (name) {
            if (name !== "createBalanceOrder")
                return
            checked = true
            verify(page.redeemCheckoutInProgress, "set before the call")
            compare(drawerItem(page, "submitButton").text, "Processing...")
            verify(!find(page, "rewardPullToRefresh").enabled)
            page.redeemSelectedPlan()
            drawer.submitRequested()
            // A catalogue update that changes the plan leaves a redemption in progress alone.
            store.plans = [Object.assign({}, monthly, { unit_price: 31 })]
            verify(drawer.visible)
        }
        store.callStarted.connect(during)
        submit(page)
        store.callStarted.disconnect(during)
        verify(checked)
        compare(store.callCount("createBalanceOrder"), 1, "no second order from inside the wait")
    }

    function test_otherPagesOrdersIgnored() {
        const page = createPage()
        store.orderCreated("S-1")
        store.balanceCheckoutCompleted("S-1")
        compare(store.callCount("checkoutOrder"), 0)
        compare(flash(page), "")
    }

    function test_signOutDuringTheOrder() {
        const page = createPage()
        const drawer = openRedeemDrawer(page)
        const during = function (name) {
            if (name === "checkoutOrder") {
                auth.isLoggedIn = false
                store.signedIn = false
            }
        }
        store.dropNext("checkoutOrder")
        store.callStarted.connect(during)
        submit(page)
        store.callStarted.disconnect(during)
        verify(!page.redeemCheckoutInProgress)
        verify(!find(page, "redeemSettleTimer").running)
        tryCompare(drawer, "visible", false)
        compare(Object.keys(page.redeemPlanSnapshot).length, 0)
        compare(page.redeemPlanSignature, "")
    }

    // Catalogue changes under an open drawer

    function test_catalogueChangeUnderTheDrawer_data() {
        return [
            { tag: "same terms", plans: () => [Object.assign({}, monthly, { description: "new text" })],
              active: true, stays: true, banner: "" },
            { tag: "price changed", plans: () => [Object.assign({}, monthly, { unit_price: 35 })],
              active: true, stays: false, banner: "error|Redemption failed|" + Translations.t("store_plan_unavailable") },
            { tag: "traffic changed", plans: () => [Object.assign({}, monthly, { traffic: 1 })],
              active: true, stays: false, banner: "error|Redemption failed|" + Translations.t("store_plan_unavailable") },
            { tag: "plan dropped", plans: () => [yearly],
              active: true, stays: false, banner: "error|Redemption failed|" + Translations.t("store_plan_unavailable") }
        ]
    }

    function test_catalogueChangeUnderTheDrawer(data) {
        const page = createPage()
        const drawer = openRedeemDrawer(page)
        store.plans = data.plans()
        if (data.stays) {
            verify(drawer.opened)
            verify(drawer.canSubmit)
        } else {
            tryCompare(drawer, "visible", false)
            compare(Object.keys(page.redeemPlanSnapshot).length, 0)
        }
        compare(flash(page), data.banner)
    }

    function test_eligibilityLostUnderTheDrawer() {
        const page = createPage()
        const drawer = openRedeemDrawer(page)
        store.hasPurchaseEligibility = false
        tryCompare(drawer, "visible", false)
        compare(flash(page), "error|Redemption failed|" + Translations.t("store_plan_verification_required"))
    }

    function test_leavingThePage() {
        const page = createPage()
        const drawer = openRedeemDrawer(page)
        const userInfo = auth.refreshUserInfoCalls
        page.active = false
        tryCompare(drawer, "visible", false)
        // A catalogue change while away closes nothing more and says nothing.
        store.plans = [Object.assign({}, monthly, { unit_price: 35 })]
        compare(flash(page), "")
        page.active = true
        wait(50)
        verify(!drawer.visible, "returning does not reopen it")
        compare(auth.refreshUserInfoCalls, userInfo)
    }

    // Pull to refresh

    function test_pullToRefresh() {
        const page = createPage()
        const overlay = find(page, "rewardLoadingOverlay")
        const userInfo = auth.refreshUserInfoCalls
        store.clearCalls()
        page.manualRefreshRewards()
        verify(page.manualRefreshInProgress)
        verify(overlay.active)
        page.manualRefreshRewards()
        tryCompare(auth, "refreshUserInfoCalls", userInfo + 1)
        compare(subscribeHandler.fetchCalls, 1)
        compare(store.callNames(), ["refreshStoreData"])
        store.finishLoad()
        verify(!page.manualRefreshInProgress, "the store's answer ends it")
        verify(!overlay.active)
    }

    function test_pullToRefreshEndsOnFailure() {
        const page = createPage()
        page.manualRefreshRewards()
        store.operationFailed("Too many requests")
        verify(!page.manualRefreshInProgress)
        compare(flash(page), "", "a load failure with the drawer closed shows nothing here")
        wait(20)
        compare(store.callCount("refreshStoreData"), 0, "a refresh ended before its turn sends nothing")
    }

    function test_signOutEndsARefresh() {
        const page = createPage()
        page.manualRefreshRewards()
        verify(page.manualRefreshInProgress)
        auth.isLoggedIn = false
        verify(!page.manualRefreshInProgress)
        verify(!page.userInfoRequested)
        verify(!find(page, "rewardLoadingOverlay").active)
        wait(20)
        compare(store.callCount("refreshStoreData"), 0, "the deferred step does nothing once signed out")
    }

    function test_keyboardReachesTheButtons() {
        const page = createPage()
        const invite = find(page, "inviteActionButton")
        invite.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(find(page, "optionButton").activeFocus, "the redemption option, a radio button, takes Tab")
        keyClick(Qt.Key_Tab)
        verify(find(page, "redeemButton").activeFocus)
        keyClick(Qt.Key_Space)
        tryCompare(drawerOf(page), "opened", true)
        // Inside the open drawer Tab stays on its own button, never on the page below.
        keyClick(Qt.Key_Tab)
        verify(drawerItem(page, "submitButton").activeFocus)
        keyClick(Qt.Key_Tab)
        verify(drawerItem(page, "submitButton").activeFocus)
        keyClick(Qt.Key_Escape)
        tryCompare(drawerOf(page), "visible", false)
    }
}
