import QtQuick
import "storeCatalog.js" as StoreCatalog
import appclient

// The store page's state and its catalogue: the plans offered in each tab, the plan and payment
// method chosen for checkout, the quote, the progress of an order and of its payment, and the
// labels and prices the page's parts show. The page's payment, loading and checkout steps build
// on it (StorePaymentFlow, StoreDataLoader, StoreCheckoutFlow) and StorePage lays it out; every
// property here is the page's own.
Item {
    id: storeState

    // The page's checkout drawer and no-refund confirmation, closed when a selection ends.
    property var drawer: null
    property var dialog: null

    // The catalogue moved to another tab: its tab strip scrolls back to the start.
    signal catalogTabReset()

    // Page state (catalogue, checkout, loading, payment)
    property bool active: false
    property bool storePageReady: false
    property int catalogRevision: 0
    readonly property int planPresentationRevision: hasPresentationService() ? subscriptionPresentation.revision : 0
    property int selectedCatalogPlanId: 0
    property string selectedCatalogGroupId: ""
    property int selectedCheckoutPlanId: 0
    property int selectedPlanQuantity: 0
    property int checkoutSelectionRevision: 0
    property string checkoutPlanSignature: ""
    readonly property int purchaseEligibilityRevision: store.purchaseEligibilityRevision
    readonly property var catalogPlans: {
        catalogRevision
        purchaseEligibilityRevision
        return store.purchasablePlans()
    }
    readonly property var catalogGroups: {
        planPresentationRevision
        return buildCatalogGroups(catalogPlans, Translations.currentLanguage, store.hasActivePaidSubscription)
    }
    readonly property var selectedCatalogGroup: {
        for (let i = 0; i < catalogGroups.length; ++i) {
            if (catalogGroups[i].id === selectedCatalogGroupId)
                return catalogGroups[i]
        }
        return ({})
    }
    readonly property var selectedCatalogPlans: selectedCatalogGroup.plans ? selectedCatalogGroup.plans : []
    readonly property int selectedSubIndex: {
        catalogRevision
        return catalogIndexForId(selectedCheckoutPlanId)
    }
    property int selectedPaymentIndex: -1
    property bool resetTrafficMode: false
    property var currentUserSubscription: ({})
    property bool resetTrafficOptionVisible: false
    readonly property var selectedSubscription: {
        catalogRevision
        return selectedSubIndex >= 0 ? store.getSubscription(selectedSubIndex) : ({})
    }
    readonly property var selectedPlanOptions: selectedSubIndex >= 0
        ? planOptionsFor(selectedSubscription, Translations.currentLanguage) : []
    readonly property var selectedPlanOption: {
        for (let i = 0; i < selectedPlanOptions.length; ++i) {
            if (selectedPlanOptions[i].quantity === selectedPlanQuantity)
                return selectedPlanOptions[i]
        }
        return ({})
    }
    readonly property var selectedCatalogItem: selectedSubIndex >= 0 ? ({
        subscribe_id: selectedCheckoutPlanId,
        quantity: selectedPlanQuantity,
        original_price: selectedPlanOption.original_price || 0,
        total_price: selectedPlanOption.total_price || 0,
        label: selectedPlanOption.label || ""
    }) : ({})
    // One section per plan of the selected tab, with what its rows show.
    readonly property var catalogPlanSections: selectedCatalogPlans.map(function (plan) {
        const options = buildCatalogPlanOptions(plan, Translations.currentLanguage)
        return { plan: plan, label: localizedPlanName(plan.name), options: options,
                 capacity: planCapacityLabel(plan), bestValueQuantity: bestValueQuantityFor(options),
                 rows: options.map(planOptionRow) }
    })
    readonly property var catalogPlanOptions: catalogPlanSections.reduce(function (all, section) {
        return all.concat(section.options)
    }, [])
    readonly property bool checkoutSelectionValid: {
        catalogRevision
        purchaseEligibilityRevision
        return validPlanSelection(selectedCheckoutPlanId, selectedPlanQuantity)
            && planSignature(selectedCheckoutPlanId) === checkoutPlanSignature
    }
    readonly property bool catalogHasRestrictedPlans: {
        catalogRevision
        purchaseEligibilityRevision
        return hasRestrictedCatalogPlans()
    }
    readonly property real currentResetTrafficPrice: {
        catalogRevision
        return resetTrafficPriceForCurrentSubscription(store.subscriptionNames.length,
            currentUserSubscription.subscribe_id, currentUserSubscription.replacement)
    }
    readonly property bool resetTrafficEligible: auth.isLoggedIn && currentUserSubscription.can_reset_traffic === true
                                                 && currentResetTrafficPrice > 0
    readonly property bool canResetCurrentTraffic: resetTrafficOptionVisible && resetTrafficEligible
    property bool hasOrderPreview: false
    property int checkoutPreviewRequestSerial: 0
    property int checkoutPreviewRevision: -1
    property int checkoutPreviewPaymentId: 0
    property string checkoutPreviewCoupon: ""
    property real checkoutPreviewPrice: 0
    property real checkoutPreviewAmount: 0
    property real checkoutPreviewDiscount: 0
    readonly property bool checkoutPreviewValid: hasOrderPreview && checkoutPreviewRevision === checkoutSelectionRevision
        && checkoutPreviewPaymentId === Number(paymentMethodAt(selectedPaymentIndex).id || 0)
        && checkoutPreviewCoupon === appliedCoupon
    property bool previewLoading: false
    property bool purchaseInProgress: false
    property bool couponApplyInProgress: false
    property bool menuOpen: false
    property bool pendingPageRefresh: false
    property bool manualRefreshInProgress: false
    property bool paymentOverlayOpen: false
    property int paymentPollAttempts: 0
    property string paymentOrderNo: ""
    property string paymentState: "idle"
    property string paymentStatusDetail: ""
    property string pendingCheckoutMode: ""
    property string appliedCoupon: ""
    property string drawerErrorMessage: ""
    // The page's own error line, under the header.
    property string storeErrorMessage: ""
    readonly property int paymentPollMaxAttempts: 100
    readonly property int paymentLinkCooldownDurationSeconds: 30
    property double paymentLinkCooldownEndsAtMs: 0
    property int paymentLinkCooldownSecondsRemaining: 0
    readonly property bool paymentLinkCooldownActive: paymentLinkCooldownSecondsRemaining > 0
    readonly property real selectedPlanPrice: resetTrafficMode ? currentResetTrafficPrice
        : checkoutPreviewValid ? checkoutPreviewAmount : displayPriceForPlanItem(selectedCatalogItem)
    readonly property real displayedOriginalPrice: resetTrafficMode ? currentResetTrafficPrice
        : checkoutPreviewValid ? checkoutPreviewPrice : originalPriceForPlanItem(selectedCatalogItem)
    readonly property real displayedAmount: selectedPlanPrice
    readonly property real displayedDiscount: !resetTrafficMode && checkoutPreviewValid ? checkoutPreviewDiscount : 0
    readonly property bool hasBreakdownRows: !resetTrafficMode && displayedDiscount > 0
    readonly property string displayCurrencySymbol: store.currencySymbol === "" || store.currencySymbol === "$"
                                                    ? "¥" : store.currencySymbol
    readonly property bool showingPageLoading: !paymentOverlayOpen && !(drawer && drawer.opened) && !previewLoading
        && !purchaseInProgress && !couponApplyInProgress
        && (manualRefreshInProgress || (pendingPageRefresh && !store.hasStoreData)
            || (store.isLoading && !store.hasStoreData && !manualRefreshInProgress))

    // Style constants
    readonly property int sectionSpacing: 14
    readonly property int cardRadius: 14
    readonly property int rowRadius: Theme.menuItemRadius
    readonly property int rowHeight: 64
    readonly property int controlHeight: 44
    readonly property int sectionTitleSize: Theme.emphasisFontSize
    readonly property int bodySize: Theme.bodyFontSize
    readonly property int metaSize: Theme.metaFontSize

    // Catalogue model

    function hasPresentationService() {
        return typeof subscriptionPresentation !== "undefined" && subscriptionPresentation !== null
    }

    function isChineseLanguageCode(language) {
        const code = language ? String(language) : (Translations.currentLanguage ? Translations.currentLanguage : "")
        return code.toLowerCase().indexOf("zh") === 0
    }

    function formatTrafficBytes(bytes) {
        return StoreCatalog.formatTrafficBytes(bytes, Translations.t("traffic_unlimited"))
    }

    function deviceLimitLabel(limit) {
        const count = Number(limit || 0)
        return count > 0 ? Translations.t("device_limit_summary").arg(count) : Translations.t("device_limit_unlimited_summary")
    }

    function catalogIndexForId(planId) {
        if (!(planId > 0))
            return -1
        const count = store.subscriptionNames.length
        for (let i = 0; i < count; ++i) {
            if (Number(store.getSubscription(i).id) === planId)
                return i
        }
        return -1
    }

    function localizedPlanName(backendName) {
        planPresentationRevision
        const rawName = backendName ? String(backendName) : ""
        return hasPresentationService() ? subscriptionPresentation.storePlanName(rawName, Translations.currentLanguage) : rawName
    }

    function buildCatalogGroups(plans, language, paidOwner) {
        const usePresentation = !paidOwner && hasPresentationService()
        return StoreCatalog.groupPlans(plans, function (plan) {
            return usePresentation ? subscriptionPresentation.storeGroup(plan.name, String(plan.id), language) : ({})
        }, localizedPlanName)
    }

    function groupContainsPlan(group, planId) {
        const plans = group && group.plans ? group.plans : []
        return plans.some(function (plan) { return Number(plan.id) === planId })
    }

    function validPlanSelection(planId, quantity) {
        return auth.isLoggedIn && planId > 0 && quantity > 0 && store.canPurchasePlan(planId)
            && store.supportsPlanQuantity(planId, quantity)
    }

    function planSignature(planId) {
        const index = catalogIndexForId(planId)
        if (index < 0)
            return ""
        const plan = store.getSubscription(index)
        return JSON.stringify([plan.id, plan.name, plan.unit_price, plan.unit_time, plan.quantities, plan.discount,
                               plan.traffic, plan.device_limit, plan.reset_cycle])
    }

    function hasRestrictedCatalogPlans() {
        if (!auth.isLoggedIn || !store.hasPurchaseEligibility)
            return false
        const count = store.subscriptionNames.length
        for (let i = 0; i < count; ++i) {
            const plan = store.getSubscription(i)
            if (plan.show === true && plan.sell === true && !store.canPurchasePlan(plan.id))
                return true
        }
        return false
    }

    function selectionUnavailableMessage() {
        return Translations.t(store.hasPurchaseEligibility ? "store_plan_unavailable" : "store_plan_verification_required")
    }

    function cancelPlanCheckout() {
        dialog.close()
        drawer.close()
        clearSelectedPlan()
    }

    function synchronizeCatalogSelection() {
        const groups = catalogGroups
        let tab = groups.find(function (group) { return group.id === selectedCatalogGroupId })
        if (!tab)
            tab = groups.find(function (group) { return groupContainsPlan(group, selectedCatalogPlanId) })
        if (!tab && groups.length > 0)
            tab = groups[0]
        const tabId = tab ? tab.id : ""
        if (tabId !== selectedCatalogGroupId) {
            selectedCatalogGroupId = tabId
            catalogTabReset()
        }
        if (!tab || !groupContainsPlan(tab, selectedCatalogPlanId))
            selectedCatalogPlanId = tab ? Number(tab.plans[0].id) : 0
        if (selectedCheckoutPlanId > 0 && !purchaseInProgress && !paymentOverlayOpen
                && (!validPlanSelection(selectedCheckoutPlanId, selectedPlanQuantity)
                    || planSignature(selectedCheckoutPlanId) !== checkoutPlanSignature)) {
            cancelPlanCheckout()
            storeErrorMessage = selectionUnavailableMessage()
        }
    }

    function resetTrafficPriceForCurrentSubscription(subscriptionCount, subscribeId, fallbackPrice) {
        const target = Number(subscribeId || 0)
        if (target > 0) {
            for (let i = 0; i < subscriptionCount; ++i) {
                const sub = store.getSubscription(i)
                if (Number(sub.id || 0) === target) {
                    const price = Number(sub.replacement || 0)
                    if (price > 0)
                        return price
                    break
                }
            }
        }
        return Number(fallbackPrice || 0)
    }

    function trafficAllowanceLabel(subscription) {
        const traffic = formatTrafficBytes(subscription.traffic)
        if (!(Number(subscription.traffic || 0) > 0))
            return traffic
        const cycle = Number(subscription.reset_cycle)
        const key = cycle === 1 || cycle === 2 ? "traffic_monthly_summary"
                  : cycle === 3 ? "traffic_yearly_summary" : "traffic_total_summary"
        return Translations.t(key).arg(traffic)
    }

    function planCapacityLabel(sub) {
        if (!sub || !sub.id)
            return ""
        return Translations.t("plan_capacity_summary").arg(trafficAllowanceLabel(sub)).arg(deviceLimitLabel(sub.device_limit))
    }

    function planQuantityLabel(quantity, rawUnitTime, language) {
        return Translations.planDuration(quantity, rawUnitTime, language)
    }

    function planOptionTitle(quantity, rawUnitTime, language) {
        return planQuantityLabel(quantity, rawUnitTime, language)
    }

    function planOptionsFor(subscription, language) {
        const options = subscription && subscription.price_options ? subscription.price_options : []
        const unitTime = subscription && subscription.unit_time ? subscription.unit_time : ""
        return options.map(function (option) {
            return { quantity: option.quantity, original_price: option.original_price, total_price: option.total_price,
                     label: planOptionTitle(option.quantity, unitTime, language) }
        })
    }

    function buildCatalogPlanOptions(sub, language) {
        if (!sub || !sub.id)
            return []
        return planOptionsFor(sub, language).map(function (option) {
            return { subscribe_id: Number(sub.id), quantity: option.quantity, original_price: option.original_price,
                     total_price: option.total_price, label: option.label }
        })
    }

    function paymentMethodAt(index) {
        store.paymentMethodNames // re-read when the method list is replaced
        return index >= 0 ? store.getPaymentMethod(index) : ({})
    }

    function displayPriceForPlanItem(item) {
        return Number(item.total_price || 0)
    }

    function originalPriceForPlanItem(item) {
        return Number(item.original_price || item.total_price || 0)
    }

    function hasBackendDiscountForPlanItem(item) {
        return originalPriceForPlanItem(item) > displayPriceForPlanItem(item)
    }

    function rowBackground(isActive, isHovered, isDown) {
        return Theme.rowBackground(isActive, isHovered, isDown)
    }

    function bestValueQuantityFor(options) {
        return StoreCatalog.bestValueQuantity(options)
    }

    function planSubLabel(item) {
        const index = catalogIndexForId(Number(item.subscribe_id))
        const sub = index >= 0 ? store.getSubscription(index) : ({})
        const days = StoreCatalog.dayCount(sub.unit_time, item.quantity)
        const perDay = days > 0 ? (displayPriceForPlanItem(item) / days).toFixed(2) : "—"
        const duration = planQuantityLabel(item.quantity, sub.unit_time, Translations.currentLanguage)
        return duration + " · " + displayCurrencySymbol + perDay
            + (isChineseLanguageCode(Translations.currentLanguage) ? " / 天" : " / day")
    }

    // What the catalogue's row of a plan option shows.
    function planOptionRow(option) {
        return { option: option, priceText: formatPrice(displayPriceForPlanItem(option)), subLabel: planSubLabel(option),
                 listPriceText: formatPrice(originalPriceForPlanItem(option)),
                 discounted: hasBackendDiscountForPlanItem(option) }
    }

    function formatPrice(value) {
        return displayCurrencySymbol + Number(value || 0).toFixed(2)
    }

    onPurchaseEligibilityRevisionChanged: if (storePageReady) synchronizeCatalogSelection()
    onCatalogGroupsChanged: if (storePageReady) synchronizeCatalogSelection()

    function clearSelectedPlan() {
        resetTrafficMode = false
        selectedCheckoutPlanId = 0
        selectedPlanQuantity = 0
        checkoutPlanSignature = ""
        checkoutSelectionRevision += 1
        checkoutPreviewRequestSerial += 1
        checkoutPreviewRevision = -1
        pendingCheckoutMode = ""
        hasOrderPreview = false
        previewLoading = false
        couponApplyInProgress = false
        appliedCoupon = ""
        drawerErrorMessage = ""
        drawer.resetCoupon()
    }

    function refreshStoreData(force) {
        pendingPageRefresh = false
        if (!auth.isLoggedIn) {
            storeErrorMessage = ""
            return
        }
        if (force === true)
            store.refreshStoreData()
        else
            store.ensureStoreData()
    }
}
