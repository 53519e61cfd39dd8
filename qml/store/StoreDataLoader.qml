import QtQuick
import appclient

// When the store page loads what it shows: the plan-group presentation, the account's
// subscriptions and the store data, the first load deferred by 280 ms; the pull-to-refresh's
// manual refresh; the page's copy of the account's current subscription (whose traffic the page
// offers to reset); and what a sign-out clears.
StorePaymentFlow {
    id: loader

    readonly property Timer deferredRefreshTimer: deferredStoreRefreshTimer

    function syncCurrentUserSubscription() {
        const next = subscribeHandler.subscriptionCount > 0 ? subscribeHandler.getSubscription(0) : ({})
        const idOf = function (sub) { return sub && sub.id_string ? String(sub.id_string) : "" }
        const orderUnderWay = purchaseInProgress || paymentOverlayOpen
        if (resetTrafficMode && !orderUnderWay && idOf(currentUserSubscription) !== idOf(next))
            cancelPlanCheckout()
        resetTrafficOptionVisible = false
        currentUserSubscription = next
        resetTrafficOptionVisible = auth.isLoggedIn && next.can_reset_traffic === true
            && resetTrafficPriceForCurrentSubscription(store.subscriptionNames.length, next.subscribe_id,
                                                       next.replacement) > 0
        if (!canResetCurrentTraffic && resetTrafficMode && !purchaseInProgress && !paymentOverlayOpen)
            cancelPlanCheckout()
    }

    function ensureStoreDataLoaded() {
        if (hasPresentationService())
            subscriptionPresentation.ensureLoaded()
        if (!auth.isLoggedIn) {
            pendingPageRefresh = false
            storeErrorMessage = ""
            return
        }
        if (!store.hasPurchaseEligibility)
            subscribeHandler.ensureNodesLoaded()
        synchronizeCatalogSelection()
        if (store.hasStoreData) {
            pendingPageRefresh = false
            return
        }
        pendingPageRefresh = true
        deferredStoreRefreshTimer.restart()
    }

    function manualRefreshStoreData() {
        if (!auth.isLoggedIn || manualRefreshInProgress)
            return
        manualRefreshInProgress = true
        pendingPageRefresh = false
        Qt.callLater(function () {
            if (!loader.manualRefreshInProgress)
                return
            subscribeHandler.fetchNodes()
            if (!store.refreshStoreData())
                loader.manualRefreshInProgress = false
        })
    }

    Connections {
        target: subscribeHandler
        function onSubscriptionsChanged() { loader.syncCurrentUserSubscription() }
    }

    Connections {
        target: auth
        function onIsLoggedInChanged() {
            if (auth.isLoggedIn)
                return
            loader.cancelPlanCheckout()
            loader.selectedCatalogPlanId = 0
            loader.selectedCatalogGroupId = ""
            loader.pendingPageRefresh = false
            loader.manualRefreshInProgress = false
            loader.pendingCheckoutMode = ""
            loader.dialog.close()
            loader.resetTrafficOptionVisible = false
            loader.currentUserSubscription = ({})
        }
        function onLoginSucceeded() { if (loader.active) loader.ensureStoreDataLoaded() }
        function onSessionRestored() { if (loader.active) loader.ensureStoreDataLoaded() }
    }

    Timer {
        id: deferredStoreRefreshTimer
        objectName: "deferredStoreRefreshTimer"
        interval: 280
        repeat: false
        onTriggered: {
            if (loader.active && !loader.menuOpen && !loader.paymentOverlayOpen)
                loader.refreshStoreData()
            else
                loader.pendingPageRefresh = false
        }
    }
}
