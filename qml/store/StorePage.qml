import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "storeCatalog.js" as StoreCatalog
import appclient

// The store: the plan catalogue grouped into tabs, the traffic reset of the current plan, the
// no-refund confirmation, the checkout drawer and the payment overlay that follows an order
// until the backend reports it paid. All state lives in the root properties below; the
// visual parts are components in qml/store that read and call this page.
//
// The store's order calls block in a nested event loop, so every step copies what it needs
// before such a call and checks afterwards that it still holds.
Item {
    id: storePage
    objectName: "storePage"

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
    readonly property var catalogPlanSections: selectedCatalogPlans.map(function (plan) {
        return { plan: plan, label: localizedPlanName(plan.name),
                 options: buildCatalogPlanOptions(plan, Translations.currentLanguage) }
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
    readonly property bool showingPageLoading: !paymentOverlayOpen && !purchaseDrawer.opened && !previewLoading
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

    // Layers that cover the whole window (payment overlay, dialog, drawer) hang off its
    // content item, so they also cover the shell's header and menu.
    readonly property Item overlayHost: Window.window ? Window.window.contentItem : storePage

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
        noRefundDialog.close()
        purchaseDrawer.close()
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
            catalogView.planTabsScroll.contentX = 0
        }
        if (!tab || !groupContainsPlan(tab, selectedCatalogPlanId))
            selectedCatalogPlanId = tab ? Number(tab.plans[0].id) : 0
        if (selectedCheckoutPlanId > 0 && !purchaseInProgress && !paymentOverlayOpen
                && (!validPlanSelection(selectedCheckoutPlanId, selectedPlanQuantity)
                    || planSignature(selectedCheckoutPlanId) !== checkoutPlanSignature)) {
            cancelPlanCheckout()
            storeErrorText.text = selectionUnavailableMessage()
        }
    }

    function selectCatalogGroup(groupId) {
        if (purchaseInProgress || paymentOverlayOpen || groupId === selectedCatalogGroupId)
            return
        const group = catalogGroups.find(function (entry) { return entry.id === groupId && entry.plans.length > 0 })
        if (!group)
            return
        clearSelectedPlan()
        selectedCatalogGroupId = groupId
        selectedCatalogPlanId = Number(group.plans[0].id)
        storeErrorText.text = ""
        storeScroll.contentY = 0
    }

    function selectPlanOption(item) {
        const planId = Number(item.subscribe_id || 0)
        const quantity = Number(item.quantity || 0)
        if (purchaseInProgress || paymentOverlayOpen)
            return
        if (!groupContainsPlan(selectedCatalogGroup, planId) || !validPlanSelection(planId, quantity)) {
            storeErrorText.text = selectionUnavailableMessage()
            return
        }
        clearSelectedPlan()
        selectedCatalogPlanId = planId
        selectedCheckoutPlanId = planId
        selectedPlanQuantity = quantity
        checkoutPlanSignature = planSignature(planId)
        storeErrorText.text = ""
        requestNoRefundConfirmation("plan")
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
        return isActive ? Theme.activeBackgroundColor : (isDown || isHovered) ? Theme.hoverBackgroundColor : "transparent"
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

    function formatPrice(value) {
        return displayCurrencySymbol + Number(value || 0).toFixed(2)
    }

    onPurchaseEligibilityRevisionChanged: if (storePageReady) synchronizeCatalogSelection()
    onCatalogGroupsChanged: if (storePageReady) synchronizeCatalogSelection()

    // Checkout: the logic lives in store/StoreCheckoutFlow.qml, the payment overlay's in
    // store/StorePaymentOverlay.qml; these are the page's entries to them.

    function clearSelectedPlan() { checkoutFlow.clearSelectedPlan() }
    function requestNoRefundConfirmation(mode) { checkoutFlow.requestNoRefundConfirmation(mode) }
    function proceedAfterNoRefundConfirmation() { checkoutFlow.proceedAfterNoRefundConfirmation() }
    function openResetTrafficCheckout() { checkoutFlow.openResetTrafficCheckout() }
    function refreshOrderPreview(coupon, applyingCoupon) { checkoutFlow.refreshOrderPreview(coupon, applyingCoupon) }
    function applyCoupon(coupon) { checkoutFlow.applyCoupon(coupon) }
    function localizedCouponError(raw) { return checkoutFlow.localizedCouponError(raw) }
    function paymentKey(paymentMethod) { return purchaseDrawer.paymentKey(paymentMethod) }
    function shouldUseAndroidJumpCheckout(paymentMethod) { return checkoutFlow.shouldUseAndroidJumpCheckout(paymentMethod) }
    function checkoutDeviceForPayment(paymentMethod) { return checkoutFlow.checkoutDeviceForPayment(paymentMethod) }
    function checkoutUrlForPlatform(checkoutUrl, checkoutType, payUrl, qrCode, urlScheme) {
        return checkoutFlow.checkoutUrlForPlatform(checkoutUrl, checkoutType, payUrl, qrCode, urlScheme)
    }
    function showAuthExpiredFlash(message) { checkoutFlow.showAuthExpiredFlash(message) }
    function showConnectionRestartFlash() { checkoutFlow.showConnectionRestartFlash() }
    function submitCheckout() { checkoutFlow.submitCheckout() }

    // Payment overlay and status polling

    function showPaymentOverlay(state, detail) { paymentOverlay.showPaymentOverlay(state, detail) }
    function resetPaymentOverlay() { paymentOverlay.resetPaymentOverlay() }
    function returnToStoreFromPayment() { paymentOverlay.returnToStoreFromPayment() }
    function finishPaymentSuccess() { paymentOverlay.finishPaymentSuccess() }
    function pollPaymentStatus() { paymentOverlay.pollPaymentStatus() }
    function paymentOverlayIsTerminal() { return paymentOverlay.paymentOverlayIsTerminal() }
    function paymentOverlayTitle() { return paymentOverlay.paymentOverlayTitle() }
    function paymentOverlayMessage() { return paymentOverlay.paymentOverlayMessage() }
    function startPaymentLinkCooldown() { paymentOverlay.startPaymentLinkCooldown() }
    function refreshPaymentLinkCooldown() { paymentOverlay.refreshPaymentLinkCooldown() }

    onActiveChanged: {
        if (active) {
            syncCurrentUserSubscription()
            if (paymentOverlayOpen) {
                if (paymentState === "waiting")
                    paymentOverlay.pollTimer.restart()
                return
            }
            clearSelectedPlan()
            ensureStoreDataLoaded()
            return
        }
        dataLoader.deferredRefreshTimer.stop()
        pendingPageRefresh = false
        manualRefreshInProgress = false
        pendingCheckoutMode = ""
        noRefundDialog.close()
        purchaseDrawer.close()
        if (paymentOverlayOpen && paymentState === "waiting")
            paymentOverlay.pollTimer.stop()
        if (!paymentOverlayOpen && !paymentOverlayIsTerminal())
            resetPaymentOverlay()
    }

    onMenuOpenChanged: {
        if (menuOpen && paymentState === "waiting")
            paymentOverlay.pollTimer.stop()
        else if (!menuOpen && active && paymentOverlayOpen && paymentState === "waiting")
            paymentOverlay.pollTimer.restart()
    }

    // Frame and loading: the logic lives in store/StoreDataLoader.qml.

    function syncCurrentUserSubscription() { dataLoader.syncCurrentUserSubscription() }
    function ensureStoreDataLoaded() { dataLoader.ensureStoreDataLoaded() }
    function refreshStoreData(force) { dataLoader.refreshStoreData(force) }
    function manualRefreshStoreData() { dataLoader.manualRefreshStoreData() }

    Component.onCompleted: {
        storePageReady = true
        // The methods may have arrived before the page was made (another page loaded the store).
        checkoutFlow.keepPaymentChoiceInList()
        syncCurrentUserSubscription()
        synchronizeCatalogSelection()
        if (active)
            ensureStoreDataLoaded()
    }

    Connections {
        target: store
        function onSubscriptionsChanged() {
            // The line is cleared first: raising the revision already synchronises, and the
            // message of a selection that this change invalidated must stay.
            storeErrorText.text = ""
            storePage.catalogRevision += 1
            storePage.manualRefreshInProgress = false
            storePage.synchronizeCatalogSelection()
        }
        function onStoreDataChanged() {
            if (!storePage.active)
                return
            storePage.pendingPageRefresh = false
            storePage.manualRefreshInProgress = false
        }
        function onOperationFailed(error) { checkoutFlow.handleOperationFailed(error) }
        function onOrderCreated(orderNo) { checkoutFlow.handleOrderCreated(orderNo) }
        function onCheckoutReady(checkoutUrl, checkoutType, payUrl, qrCode, urlScheme) {
            checkoutFlow.handleCheckoutReady(checkoutUrl, checkoutType, payUrl, qrCode, urlScheme)
        }
        function onBalanceCheckoutCompleted(orderNo) { checkoutFlow.handleBalanceCheckoutCompleted(orderNo) }
        function onPaymentMethodsChanged() { checkoutFlow.handlePaymentMethodsChanged() }
        function onOrderStatusUpdated(orderNo, status) { paymentOverlay.handleOrderStatusUpdated(orderNo, status) }
        function onOrderStatusFailed(orderNo, error) { paymentOverlay.handleOrderStatusFailed(orderNo, error) }
    }

    StoreDataLoader {
        id: dataLoader
        page: storePage
        errorLine: storeErrorText
        dialog: noRefundDialog
    }

    StoreCheckoutFlow {
        id: checkoutFlow
        page: storePage
        drawer: purchaseDrawer
        dialog: noRefundDialog
        errorLine: storeErrorText
        flash: storeFlash
        overlay: paymentOverlay
    }

    Flickable {
        id: storeScroll
        objectName: "storeScroll"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        contentWidth: width
        contentHeight: storeContent.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        // Nothing under the payment overlay takes the keyboard focus.
        enabled: !storePage.paymentOverlayOpen

        ColumnLayout {
            id: storeContent
            objectName: "storeContent"
            width: storeScroll.width
            spacing: storePage.sectionSpacing

            Text {
                id: storeErrorText
                objectName: "storeErrorText"
                Layout.fillWidth: true
                visible: text !== "" && !purchaseDrawer.opened
                textFormat: Text.PlainText
                color: Theme.dangerColor
                font.pixelSize: storePage.metaSize
                wrapMode: Text.WordWrap
            }

            StoreResetTrafficCard {
                id: resetTrafficCard
                objectName: "resetTrafficCard"
                Layout.fillWidth: true
                page: storePage
            }

            StoreCatalogView {
                id: catalogView
                objectName: "catalogView"
                Layout.fillWidth: true
                page: storePage
            }
        }

        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    }

    KeepFocusVisible {
        flickable: storeScroll
    }

    PullToRefresh {
        id: storePullToRefresh
        objectName: "storePullToRefresh"
        targetFlickable: storeScroll
        enabled: storePage.active && auth.isLoggedIn && !storePage.menuOpen && !storePage.paymentOverlayOpen
                 && !noRefundDialog.opened && !purchaseDrawer.opened && !storePage.previewLoading
                 && !storePage.purchaseInProgress && !storePage.couponApplyInProgress && !storePage.showingPageLoading
        refreshing: storePage.manualRefreshInProgress && store.isLoading
        onRefreshRequested: storePage.manualRefreshStoreData()
    }

    FlashMessage {
        id: storeFlash
        objectName: "storeFlash"
        anchors.horizontalCenter: parent.horizontalCenter
        z: 90
    }

    PageLoadingOverlay {
        id: pageLoadingOverlay
        objectName: "pageLoadingOverlay"
        active: storePage.showingPageLoading
    }

    StorePaymentOverlay {
        id: paymentOverlay
        objectName: "paymentOverlay"
        parent: storePage.overlayHost
        page: storePage
    }

    NoRefundDialog {
        id: noRefundDialog
        objectName: "noRefundDialog"
        parent: storePage.overlayHost
        onConfirmed: storePage.proceedAfterNoRefundConfirmation()
        onClosed: {
            if (storePage.pendingCheckoutMode === "reset")
                storePage.resetTrafficMode = false
            storePage.pendingCheckoutMode = ""
        }
    }

    StorePurchaseDrawer {
        id: purchaseDrawer
        objectName: "purchaseDrawer"
        parent: storePage.overlayHost
        page: storePage
        onOpened: {
            storePage.refreshPaymentLinkCooldown()
            storeErrorText.text = ""
        }
        onPaymentSelected: function (index) { checkoutFlow.selectPaymentMethod(index) }
        onCouponApplyRequested: function (coupon) { storePage.applyCoupon(coupon) }
        onCouponCleared: checkoutFlow.dropCoupon()
        onErrorClearRequested: storePage.drawerErrorMessage = ""
        onSubmitRequested: storePage.submitCheckout()
    }
}
