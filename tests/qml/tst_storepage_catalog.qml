import QtQuick
import QtTest
import appclient
import "storeFixtures.js" as Fixtures

// The store page's catalogue against the fakes: tabs from the presentation groups, plan
// sections and their option rows, the best-value mark, per-day and capacity lines, prices,
// the selection's signature and its survival of catalogue changes, the traffic reset entry
// and the first load.
TestCase {
    id: testCase
    name: "StorePageCatalog"
    width: 480
    height: 900
    visible: true
    when: windowShown

    Component {
        id: pageComponent
        StorePage {
            width: 460
            height: 860
            active: true
        }
    }

    function init() {
        Translations.currentLanguage = "en"
        Fixtures.resetFakes(store, auth, subscribeHandler, subscriptionPresentation)
    }

    function createPage(properties) {
        const page = createTemporaryObject(pageComponent, testCase, properties || {})
        verify(page !== null, "StorePage loads")
        return page
    }

    function find(parent, name) {
        const item = findChild(parent, name)
        verify(item !== null, name + " exists")
        return item
    }

    function groupIds(page) {
        return page.catalogGroups.map(function (group) {
            return group.id + "=" + group.plans.map(function (plan) { return plan.id }).join(",")
        })
    }

    // Tabs

    function test_groups_data() {
        return [
            { tag: "grouped and per-plan tabs", groups: { "7": { id: "g1", label: "Premium", order: 2 }, "8": { id: "g1", label: "ignored" } },
              paid: false, ids: ["group:g1=7,8", "plan:9=9"], labels: ["Premium", "Lite"] },
            { tag: "equal orders keep the store's order", groups: { "9": { id: "a", label: "A", order: 1 }, "8": { id: "b", label: "B", order: 1 } },
              paid: false, ids: ["group:a=9", "group:b=8", "plan:7=7"], labels: ["A", "B", "Pro"] },
            { tag: "lower order first", groups: { "7": { id: "late", label: "Late", order: 5 }, "8": { id: "early", label: "Early", order: 1 } },
              paid: false, ids: ["group:early=8", "group:late=7", "plan:9=9"], labels: ["Early", "Late", "Lite"] },
            { tag: "a paid owner gets one tab per plan", groups: { "7": { id: "g1", label: "Premium", order: 2 }, "8": { id: "g1" } },
              paid: true, ids: ["plan:7=7", "plan:9=9", "plan:8=8"], labels: ["Pro", "Lite", "Pro Max"] },
            { tag: "no presentation data", groups: {}, paid: false, ids: ["plan:7=7", "plan:9=9", "plan:8=8"], labels: ["Pro", "Lite", "Pro Max"] }
        ]
    }

    function test_groups(data) {
        subscriptionPresentation.storeGroups = data.groups
        store.hasActivePaidSubscription = data.paid
        const page = createPage()
        compare(groupIds(page), data.ids)
        compare(page.catalogGroups.map(function (group) { return group.label }), data.labels)
        compare(page.selectedCatalogGroupId, data.ids[0].split("=")[0], "the first tab is selected")
        compare(find(page, "storePlanTabs").visible, !data.paid)
    }

    function test_sameNameStaysTwoPlans() {
        const plans = Fixtures.catalogue()
        plans[2].name = "Pro"
        store.plans = plans
        const page = createPage()
        compare(groupIds(page), ["plan:7=7", "plan:9=9", "plan:8=8"])
    }

    function test_tabClickSelectsTheGroupAndDropsTheChoice() {
        subscriptionPresentation.storeGroups = { "7": { id: "g1", label: "Premium", description: "Fast lines", order: 1 },
                                                 "8": { id: "g1", label: "Premium" } }
        const page = createPage()
        compare(page.selectedCatalogGroupId, "group:g1")
        compare(find(page, "storeGroupDescription").text, "Fast lines")
        compare(page.catalogPlanSections.map(function (section) { return section.plan.id }), [7, 8])
        page.selectPlanOption(page.catalogPlanOptions[0])
        compare(page.selectedCheckoutPlanId, 7)
        find(page, "noRefundDialog").close()
        const tab = find(page, "storePlanTab-plan:9")
        frameWaiter.waitForFrame(tab)
        mouseClick(tab)
        compare(page.selectedCatalogGroupId, "plan:9")
        compare(page.selectedCatalogPlanId, 9)
        compare(page.selectedCheckoutPlanId, 0, "changing tabs drops the chosen option")
        compare(page.catalogPlanSections.map(function (section) { return section.plan.id }), [9])
        verify(!find(page, "storeGroupDescription").visible)
    }

    function test_singleTabHasNoStrip() {
        store.plans = [Fixtures.catalogue()[0]]
        subscriptionPresentation.storeGroups = { "7": { id: "g1", label: "Premium", description: "Fast lines" } }
        const page = createPage()
        verify(!find(page, "storePlanTabs").visible)
        verify(find(page, "storeGroupDescription").visible)
        verify(find(page, "storePlanSection-7").visible)
    }

    function test_paidOwnerSeesNoTitles() {
        store.hasActivePaidSubscription = true
        const page = createPage()
        const section = find(page, "storePlanSection-7")
        verify(!find(section, "storePlanSectionTitle").visible)
        verify(find(section, "storePlanOptionsCard").visible)
        verify(find(section, "storePlanCapacity").visible)
        verify(find(page, "storeNoRefundNote").visible)
        compare(page.catalogPlanSections.length, 1, "only the selected plan's group shows")
    }

    function test_presentationArrivalKeepsTheSelection() {
        const page = createPage()
        page.selectPlanOption(page.catalogPlanOptions[1])
        find(page, "noRefundDialog").close()
        compare(page.selectedCatalogGroupId, "plan:7")
        const tabs = find(page, "storePlanTabs")
        tabs.contentX = 20
        subscriptionPresentation.storeGroups = { "7": { id: "g1", label: "Premium" }, "8": { id: "g1" } }
        subscriptionPresentation.bump()
        compare(page.selectedCatalogGroupId, "group:g1")
        compare(page.selectedCatalogPlanId, 7)
        compare(page.selectedCheckoutPlanId, 7, "the chosen option stays")
        compare(page.selectedPlanQuantity, 3)
        compare(tabs.contentX, 0, "the strip scrolls to its start")
    }

    function test_wheelMovesTheTabsSideways() {
        const plans = []
        for (let i = 1; i <= 8; ++i)
            plans.push(Fixtures.plan(i, "Plan with a long name " + i, [Fixtures.option(1, 10, 10)]))
        store.plans = plans
        const page = createPage()
        const tabs = find(page, "storePlanTabs")
        frameWaiter.waitForFrame(tabs)
        verify(tabs.contentWidth > tabs.width + 120, "the tabs overflow")
        mouseWheel(tabs, tabs.width / 2, tabs.height / 2, 0, -120)
        compare(tabs.contentX, 60)
        mouseWheel(tabs, tabs.width / 2, tabs.height / 2, 0, 120)
        compare(tabs.contentX, 0)
        mouseWheel(tabs, tabs.width / 2, tabs.height / 2, 0, 120)
        compare(tabs.contentX, 0, "never before the start")
        for (let turn = 0; turn < 60; ++turn)
            mouseWheel(tabs, tabs.width / 2, tabs.height / 2, 0, -120)
        compare(tabs.contentX, tabs.contentWidth - tabs.width, "never past the end")
    }

    function test_tabsDisabledDuringAPurchase() {
        const page = createPage()
        page.purchaseInProgress = true
        verify(!find(page, "storePlanTab-plan:9").enabled)
        page.selectCatalogGroup("plan:9")
        page.selectPlanOption(page.catalogPlanOptions[0])
        compare(page.selectedCatalogGroupId, "plan:7")
        compare(page.selectedCheckoutPlanId, 0)
        page.purchaseInProgress = false
    }

    // Sections and rows

    function test_optionRows() {
        const page = createPage()
        compare(page.catalogPlanOptions.map(function (o) { return o.label }), ["1 Month", "3 Months", "12 Months"])
        const single = find(page, "storePlanOption-7-1")
        const discounted = find(page, "storePlanOption-7-12")
        compare(find(single, "storePlanOptionPrice").text, "¥10.00")
        verify(!find(single, "storePlanOptionOriginalPrice").visible, "no discount, no list price")
        compare(find(discounted, "storePlanOptionPrice").text, "¥96.00")
        compare(find(discounted, "storePlanOptionOriginalPrice").text, "¥120.00")
        verify(find(discounted, "storePlanOptionOriginalPrice").font.strikeout)
        verify(find(discounted, "storeBestValueBadge").visible, "twelve months is the best value")
        verify(!find(find(page, "storePlanOption-7-3"), "storeBestValueBadge").visible)
        compare(find(discounted, "storePlanOptionSubLabel").text, "12 Months · ¥0.27 / day")
        compare(find(page, "storePlanCapacity").text, "Monthly 100 GB traffic · Allows up to 3 devices")
        // Space on a row goes on to the purchase: the row is a button, never a radio button
        // that would be spoken unchecked.
        compare(discounted.Accessible.role, Accessible.Button)
        verify(!discounted.Accessible.checkable)
    }

    // Each row is one button on the accessibility bus: its name gives the label and the
    // price, its description what else the row shows (the per-day line, the best-value pill and
    // the list price of a discount).
    function test_optionRowsSayWhatTheyShow() {
        const page = createPage()
        const single = find(page, "storePlanOption-7-1")
        const discounted = find(page, "storePlanOption-7-12")
        compare(single.Accessible.name, "1 Month, ¥10.00")
        compare(single.Accessible.description, find(single, "storePlanOptionSubLabel").text)
        compare(discounted.Accessible.name, "12 Months, ¥96.00")
        compare(discounted.Accessible.description, "12 Months · ¥0.27 / day, " + Translations.t("store_best_value")
                + ", " + Translations.format(Translations.t("store_list_price"), "¥120.00"))
    }

    function test_bestValue_data() {
        const o = Fixtures.option
        return [
            { tag: "lowest unit price", options: [o(1, 10, 10), o(3, 30, 27), o(12, 120, 96)], quantity: 12 },
            { tag: "a tie favours the shorter commitment", options: [o(3, 30, 24), o(6, 60, 48)], quantity: 3 },
            { tag: "one option", options: [o(3, 30, 24)], quantity: 0 },
            { tag: "nothing discounted", options: [o(1, 10, 10), o(3, 30, 30)], quantity: 0 },
            { tag: "a price given as text", options: [o(1, 10, 10), { quantity: 3, original_price: "30", total_price: 27 }], quantity: 0 },
            { tag: "a missing price", options: [o(1, 10, 10), { quantity: 3, original_price: 30 }], quantity: 0 },
            { tag: "total above the list price", options: [o(1, 10, 10), o(3, 30, 31)], quantity: 0 },
            { tag: "a fractional quantity", options: [o(1.5, 10, 9), o(3, 30, 27)], quantity: 0 },
            { tag: "no options", options: [], quantity: 0 }
        ]
    }

    function test_bestValue(data) {
        const page = createPage()
        compare(page.bestValueQuantityFor(data.options), data.quantity)
    }

    function test_perDayLines_data() {
        return [
            { tag: "months", unit: "Month", quantity: 3, price: 29.7, language: "en", text: "3 Months · ¥9.90 / day".replace("9.90", "0.33") },
            { tag: "a year", unit: "Year", quantity: 1, price: 365, language: "en", text: "1 Year · ¥1.00 / day" },
            { tag: "hours have no day count", unit: "Hour", quantity: 5, price: 2, language: "en", text: "5 Hours · ¥— / day" },
            { tag: "days", unit: "Day", quantity: 12, price: 6, language: "en", text: "12 Days · ¥0.50 / day" },
            { tag: "Chinese", unit: "Month", quantity: 3, price: 29.7, language: "zh", text: "3个月 · ¥0.33 / 天" },
            { tag: "unknown unit", unit: "Fortnight", quantity: 2, price: 4, language: "en", text: "2 Fortnight · ¥— / day" }
        ]
    }

    function test_perDayLines(data) {
        store.plans = [Fixtures.plan(7, "Pro", [Fixtures.option(data.quantity, data.price, data.price)], { unit_time: data.unit })]
        Translations.currentLanguage = data.language
        const page = createPage()
        compare(page.planSubLabel({ subscribe_id: 7, quantity: data.quantity, total_price: data.price }), data.text)
    }

    function test_capacityLines_data() {
        return [
            { tag: "unlimited", traffic: 0, devices: 0, cycle: 1, text: "Unlimited traffic · Allows unlimited devices" },
            { tag: "monthly", traffic: 100 * Fixtures.gib, devices: 3, cycle: 1, text: "Monthly 100 GB traffic · Allows up to 3 devices" },
            { tag: "cycle 2 is monthly", traffic: 50 * Fixtures.gib, devices: 1, cycle: 2, text: "Monthly 50.0 GB traffic · Allows up to 1 devices" },
            { tag: "yearly", traffic: 100 * Fixtures.gib, devices: 3, cycle: 3, text: "Yearly 100 GB traffic · Allows up to 3 devices" },
            { tag: "total", traffic: 100 * Fixtures.gib, devices: 3, cycle: 0, text: "100 GB total traffic · Allows up to 3 devices" },
            { tag: "small amounts", traffic: 1536, devices: 2, cycle: 0, text: "1.5 KB total traffic · Allows up to 2 devices" },
            { tag: "bytes", traffic: 500, devices: 2, cycle: 0, text: "500 B total traffic · Allows up to 2 devices" }
        ]
    }

    function test_capacityLines(data) {
        const page = createPage()
        compare(page.planCapacityLabel({ id: 1, traffic: data.traffic, device_limit: data.devices, reset_cycle: data.cycle }), data.text)
        compare(page.planCapacityLabel({}), "")
    }

    function test_currencySymbol_data() {
        return [
            { tag: "dollar shows as yuan", symbol: "$", shown: "¥" },
            { tag: "empty shows as yuan", symbol: "", shown: "¥" },
            { tag: "another symbol stays", symbol: "€", shown: "€" }
        ]
    }

    function test_currencySymbol(data) {
        store.currencySymbol = data.symbol
        const page = createPage()
        compare(page.displayCurrencySymbol, data.shown)
        compare(find(find(page, "storePlanOption-7-3"), "storePlanOptionPrice").text, data.shown + "27.00")
    }

    function test_planNamesFromThePresentation() {
        subscriptionPresentation.storePlanNames = { "Pro": { en: "Pro", zh: "专业版" } }
        Translations.currentLanguage = "zh"
        const page = createPage()
        compare(page.catalogGroups[0].label, "专业版")
        compare(page.catalogPlanSections[0].label, "专业版")
        compare(page.localizedPlanName("Unknown"), "Unknown")
    }

    function test_backendTextsArePlain() {
        const plans = Fixtures.catalogue()
        plans[0].name = "<b>Pro</b>"
        store.plans = plans
        subscriptionPresentation.storeGroups = { "9": { id: "g", label: "<i>Lite</i>", description: "<a href='x'>x</a>" } }
        const page = createPage()
        page.selectCatalogGroup("plan:7")
        const title = find(find(page, "storePlanSection-7"), "storePlanSectionTitle")
        compare(title.textFormat, Text.PlainText)
        compare(title.text, "<b>Pro</b>")
        compare(find(page, "storeGroupDescription").textFormat, Text.PlainText)
    }

    // Notice

    function test_catalogueNotice_data() {
        return [
            { tag: "eligibility unknown", eligible: false, restricted: [], key: "store_plan_verification_required" },
            { tag: "renewal only", eligible: true, restricted: [9, 8], key: "store_plan_restricted" },
            { tag: "nothing on sale", eligible: true, restricted: [], empty: true, key: "store_plan_unavailable" },
            { tag: "everything on sale", eligible: true, restricted: [], key: "" }
        ]
    }

    function test_catalogueNotice(data) {
        store.hasPurchaseEligibility = data.eligible
        store.restrictedPlanIds = data.restricted
        if (data.empty)
            store.plans = []
        const page = createPage()
        const notice = find(page, "storeCatalogNotice")
        compare(notice.visible, data.key !== "")
        if (data.key !== "")
            compare(notice.text, Translations.t(data.key))
        compare(find(page, "storeNoRefundNote").visible, page.catalogPlanOptions.length > 0)
    }

    // Selection

    function test_selectionSignature_data() {
        return [
            { tag: "unit price", field: "unit_price", value: 11, cancelled: true },
            { tag: "quantities", field: "quantities", value: [1, 3, 12, 24], cancelled: true },
            { tag: "discount", field: "discount", value: [{ quantity: 3, discount: 80 }], cancelled: true },
            { tag: "traffic", field: "traffic", value: 1, cancelled: true },
            { tag: "device limit", field: "device_limit", value: 9, cancelled: true },
            { tag: "reset cycle", field: "reset_cycle", value: 3, cancelled: true },
            { tag: "name", field: "name", value: "Pro Plus", cancelled: true },
            { tag: "unit", field: "unit_time", value: "Year", cancelled: true },
            { tag: "description", field: "description", value: "new words", cancelled: false },
            { tag: "reset price", field: "replacement", value: 6, cancelled: false },
            { tag: "no longer on sale", field: "sell", value: false, cancelled: true }
        ]
    }

    function test_selectionSignature(data) {
        const page = createPage()
        page.selectPlanOption(page.catalogPlanOptions[1])
        find(page, "noRefundDialog").close()
        verify(page.checkoutSelectionValid)
        const plans = Fixtures.catalogue()
        plans[0][data.field] = data.value
        store.plans = plans
        compare(page.selectedCheckoutPlanId, data.cancelled ? 0 : 7)
        compare(find(page, "storeErrorText").text, data.cancelled ? Translations.t("store_plan_unavailable") : "")
    }

    function test_selectionKeptWhileAnOrderExists() {
        const page = createPage()
        page.selectPlanOption(page.catalogPlanOptions[1])
        find(page, "noRefundDialog").close()
        page.paymentOverlayOpen = true
        const plans = Fixtures.catalogue()
        plans[0].unit_price = 99
        store.plans = plans
        compare(page.selectedCheckoutPlanId, 7, "an order under way is never retargeted")
        page.paymentOverlayOpen = false
    }

    function test_unavailableOptionClick() {
        const page = createPage()
        page.selectPlanOption({ subscribe_id: 9, quantity: 1 })
        compare(page.selectedCheckoutPlanId, 0, "not in the selected tab")
        compare(find(page, "storeErrorText").text, Translations.t("store_plan_unavailable"))
        store.hasPurchaseEligibility = false
        page.selectPlanOption({ subscribe_id: 7, quantity: 3 })
        compare(find(page, "storeErrorText").text, Translations.t("store_plan_verification_required"))
    }

    function test_languageSwitchKeepsTheSelection() {
        const page = createPage()
        page.selectPlanOption(page.catalogPlanOptions[2])
        find(page, "noRefundDialog").close()
        Translations.currentLanguage = "zh"
        compare(page.selectedCatalogGroupId, "plan:7")
        compare(page.selectedCheckoutPlanId, 7)
        compare(page.selectedCatalogItem.label, "12个月")
    }

    // Traffic reset entry

    function test_resetTrafficPrice_data() {
        return [
            { tag: "the catalogue's price wins", catalogue: 5, subscribeId: 7, own: 8, price: 5 },
            { tag: "catalogue price 0", catalogue: 0, subscribeId: 7, own: 8, price: 8 },
            { tag: "unknown plan", catalogue: 5, subscribeId: 99, own: 8, price: 8 },
            { tag: "no plan id", catalogue: 5, subscribeId: 0, own: 8, price: 8 }
        ]
    }

    function test_resetTrafficPrice(data) {
        const plans = Fixtures.catalogue()
        plans[0].replacement = data.catalogue
        store.plans = plans
        const page = createPage()
        compare(page.resetTrafficPriceForCurrentSubscription(store.subscriptionNames.length, data.subscribeId, data.own), data.price)
    }

    function test_resetEntry_data() {
        return [
            { tag: "paid subscription", sub: {}, shown: true, price: "¥5.00" },
            { tag: "price with two decimals", sub: { subscribe_id: 0, replacement: 12.5 }, shown: true, price: "¥12.50" },
            { tag: "free plan", sub: { can_reset_traffic: false }, shown: false },
            { tag: "no subscription", none: true, shown: false }
        ]
    }

    function test_resetEntry(data) {
        subscribeHandler.subscriptions = data.none ? [] : [Fixtures.subscription(data.sub)]
        const page = createPage()
        compare(find(page, "resetTrafficCard").visible, data.shown)
        if (data.shown)
            compare(find(page, "resetTrafficPrice").text, data.price)
    }

    function test_resetCardWaitsForAPaymentMethod() {
        store.paymentMethods = []
        const page = createPage()
        const mouse = find(page, "resetTrafficMouse")
        verify(find(page, "resetTrafficCard").visible)
        verify(!mouse.enabled, "no method: no clicks")
        compare(mouse.cursorShape, Qt.ArrowCursor)
        store.paymentMethods = Fixtures.paymentMethods()
        compare(page.selectedPaymentIndex, 0, "the first method is chosen when the list arrives")
        verify(mouse.enabled)
        frameWaiter.waitForFrame(mouse)
        mouseClick(mouse)
        verify(page.resetTrafficMode)
        tryCompare(find(page, "noRefundDialog"), "opened", true)
    }

    function test_subscriptionChangeCancelsAReset_data() {
        return [
            { tag: "another subscription", next: { id: 777, id_string: "777" }, kept: false },
            { tag: "same subscription, new token", next: { url: "https://sub.example/pro-new" }, kept: true },
            { tag: "no longer resettable", next: { can_reset_traffic: false }, kept: false }
        ]
    }

    function test_subscriptionChangeCancelsAReset(data) {
        const page = createPage()
        page.openResetTrafficCheckout()
        find(page, "noRefundDialog").close()
        page.resetTrafficMode = true
        subscribeHandler.subscriptions = [Fixtures.subscription(data.next)]
        compare(page.resetTrafficMode, data.kept)
    }

    function test_signOutClearsThePage() {
        const page = createPage()
        page.openResetTrafficCheckout()
        auth.isLoggedIn = false
        auth.isLoggedInChanged()
        verify(!page.resetTrafficMode)
        compare(page.selectedCatalogGroupId, "")
        compare(page.selectedCatalogPlanId, 0)
        verify(!page.pendingPageRefresh)
        verify(!page.manualRefreshInProgress)
        compare(Object.keys(page.currentUserSubscription).length, 0)
        verify(!find(page, "resetTrafficCard").visible)
        verify(!find(page, "noRefundDialog").opened)
    }

    // Loading

    function test_firstLoadIsDeferred() {
        store.hasStoreData = false
        const page = createPage()
        verify(page.pendingPageRefresh)
        verify(page.showingPageLoading, "the overlay shows at once")
        compare(store.callCount("ensureStoreData"), 0)
        tryCompare(store, "isLoading", true, 1000)
        compare(store.callCount("ensureStoreData"), 1, "asked 280 ms later")
        verify(!page.pendingPageRefresh)
        verify(page.showingPageLoading)
        store.finishLoad()
        verify(!page.showingPageLoading)
    }

    function test_menuWithinTheDeferral() {
        store.hasStoreData = false
        const page = createPage()
        verify(page.pendingPageRefresh)
        page.menuOpen = true
        page.active = false
        verify(!page.pendingPageRefresh)
        wait(400)
        compare(store.callCount("ensureStoreData"), 0, "no request")
        page.menuOpen = false
        page.active = true
        verify(page.pendingPageRefresh, "the deferral starts again")
    }

    function test_laterVisitWithData() {
        const page = createPage()
        wait(350)
        verify(!page.pendingPageRefresh)
        verify(!page.showingPageLoading)
        compare(store.callCount("ensureStoreData") + store.callCount("refreshStoreData"), 0)
    }

    function test_manualRefresh() {
        const page = createPage()
        page.manualRefreshStoreData()
        verify(page.manualRefreshInProgress)
        page.manualRefreshStoreData()
        tryVerify(function () { return store.callCount("refreshStoreData") === 1 })
        compare(subscribeHandler.fetchCalls, 1)
        wait(50)
        compare(store.callCount("refreshStoreData"), 1, "a second pull is ignored")
        store.finishLoad()
        verify(!page.manualRefreshInProgress)
    }

    function test_manualRefreshDuringTheRetryPause() {
        const page = createPage()
        store.failNext("refreshStoreData", "Too many requests")
        page.manualRefreshStoreData()
        tryVerify(function () { return !page.manualRefreshInProgress })
        compare(find(page, "storeErrorText").text, Translations.t("error_rate_limited"))
        verify(!page.showingPageLoading)
    }

    function test_manualRefreshDroppedWhenLeaving() {
        const page = createPage()
        page.manualRefreshStoreData()
        page.active = false
        wait(50)
        compare(store.callCount("refreshStoreData"), 0)
    }

    function test_refreshForcesOnlyForTrue_data() {
        return [
            { tag: "true", force: true, name: "refreshStoreData" },
            { tag: "a string", force: "true", name: "ensureStoreData" },
            { tag: "a number", force: 1, name: "ensureStoreData" },
            { tag: "nothing", force: undefined, name: "ensureStoreData" }
        ]
    }

    function test_refreshForcesOnlyForTrue(data) {
        const page = createPage()
        store.clearCalls()
        page.refreshStoreData(data.force)
        compare(store.callNames(), [data.name])
    }

    // A focused plan tab is chosen by Space, Return and Enter alike.
    function test_tabTakesTheKeys_data() {
        return [ { tag: "space", key: Qt.Key_Space }, { tag: "return", key: Qt.Key_Return },
                 { tag: "enter", key: Qt.Key_Enter } ]
    }
    function test_tabTakesTheKeys(data) {
        const page = createPage()
        const tab = find(page, "storePlanTab-plan:9")
        tab.forceActiveFocus(Qt.TabFocusReason)
        verify(page.selectedCatalogGroupId !== "plan:9")
        keyClick(data.key)
        compare(page.selectedCatalogGroupId, "plan:9")
    }

    function test_keyboardReachesTabsAndRows() {
        const page = createPage()
        const first = find(page, "storePlanTab-plan:7")
        first.forceActiveFocus(Qt.TabFocusReason)
        verify(first.visualFocus)
        keyClick(Qt.Key_Tab)
        verify(find(page, "storePlanTab-plan:9").activeFocus)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Tab)
        const row = find(page, "storePlanOption-7-1")
        verify(row.activeFocus, "after the tabs come the option rows")
        keyClick(Qt.Key_Space)
        compare(page.selectedCheckoutPlanId, 7)
        tryCompare(find(page, "noRefundDialog"), "opened", true)
        find(page, "noRefundDialog").close()
    }
}
