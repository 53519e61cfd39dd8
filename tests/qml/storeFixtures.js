.pragma library

// Plans, payment methods and subscriptions shared by the store page tests.

const gib = 1073741824

function plan(id, name, options, extra) {
    const result = {
        id: id, name: name, description: "", unit_price: options.length > 0 ? options[0].original_price : 0,
        unit_time: "Month", show: true, sell: true,
        quantities: options.map(function (option) { return option.quantity }),
        discount: [], price_options: options, traffic: 100 * gib, speed_limit: 0, device_limit: 3,
        reset_cycle: 1, renewal_reset: false, replacement: 0
    }
    for (const key in (extra || {}))
        result[key] = extra[key]
    return result
}

function option(quantity, original, total) {
    return { quantity: quantity, original_price: original, total_price: total }
}

// Pro (7) with three durations, Lite (9) with one, Pro Max (8) with two.
function catalogue() {
    return [
        plan(7, "Pro", [option(1, 10, 10), option(3, 30, 27), option(12, 120, 96)], { replacement: 5 }),
        plan(9, "Lite", [option(1, 5, 5)], { traffic: 0, device_limit: 0, reset_cycle: 0 }),
        plan(8, "Pro Max", [option(1, 20, 20), option(6, 120, 100)], { reset_cycle: 3 })
    ]
}

function paymentMethods() {
    return [
        { id: 3, name: "Alipay", platform: "alipay", icon: "", icon_url: "", fee_percent: 0, fee_amount: 0 },
        { id: 4, name: "Card", platform: "stripe", icon: "", icon_url: "", fee_percent: 0, fee_amount: 0 }
    ]
}

// The account's first subscription, bought from plan 7, with a reset price of its own.
function subscription(extra) {
    const result = { id: 501, id_string: "501", name: "Pro", tier: "vip", subscribe_id: 7, replacement: 8,
                     can_reset_traffic: true, has_remaining_traffic: true, url: "https://sub.example/pro",
                     traffic: 100 * gib, download: 0, upload: 0 }
    for (const key in (extra || {}))
        result[key] = extra[key]
    return result
}

// Puts the fakes into a signed-in account with a loaded store.
function resetFakes(store, auth, subscribeHandler, subscriptionPresentation) {
    auth.isLoggedIn = true
    auth.isInitializing = false
    store.signedIn = true
    store.clearCalls()
    store.currencySymbol = "$"
    store.plans = catalogue()
    store.restrictedPlanIds = []
    store.hasPurchaseEligibility = true
    store.hasActivePaidSubscription = false
    store.paymentMethods = paymentMethods()
    store.quote = { price: 30, amount: 27, coupon_discount: 0 }
    store.quotesByCoupon = ({})
    store.orderNumber = "202601010000001"
    store.checkoutReply = ({})
    store.orderStatuses = []
    store.orderStatusDelay = 0
    store.loadsFinish = false
    store.isLoading = false
    store.hasStoreData = true
    subscribeHandler.subscriptions = [subscription()]
    subscribeHandler.hasFetchedNodes = true
    subscribeHandler.calls = []
    subscribeHandler.fetchCalls = 0
    subscriptionPresentation.storeGroups = ({})
    subscriptionPresentation.storePlanNames = ({})
}
