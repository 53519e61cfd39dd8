import QtQuick
import appclient

// When the store page loads what it shows: the plan-group presentation, the account's
// subscriptions and the store data, the first load deferred by 280 ms; the pull-to-refresh's
// manual refresh; the page's copy of the account's current subscription (whose traffic the page
// offers to reset); and what a sign-out clears. The state lives in the page's properties.
Item {
    id: loader

    property Item page: null
    property Item errorLine: null
    property var dialog: null
    readonly property alias deferredRefreshTimer: deferredStoreRefreshTimer

    function syncCurrentUserSubscription() {
        const next = subscribeHandler.subscriptionCount > 0 ? subscribeHandler.getSubscription(0) : ({})
        const idOf = function (sub) { return sub && sub.id_string ? String(sub.id_string) : "" }
        const orderUnderWay = page.purchaseInProgress || page.paymentOverlayOpen
        if (page.resetTrafficMode && !orderUnderWay && idOf(page.currentUserSubscription) !== idOf(next))
            page.cancelPlanCheckout()
        page.resetTrafficOptionVisible = false
        page.currentUserSubscription = next
        page.resetTrafficOptionVisible = auth.isLoggedIn && next.can_reset_traffic === true
            && page.resetTrafficPriceForCurrentSubscription(store.subscriptionNames.length, next.subscribe_id,
                                                            next.replacement) > 0
        if (!page.canResetCurrentTraffic && page.resetTrafficMode && !page.purchaseInProgress && !page.paymentOverlayOpen)
            page.cancelPlanCheckout()
    }

    function ensureStoreDataLoaded() {
        if (page.hasPresentationService())
            subscriptionPresentation.ensureLoaded()
        if (!auth.isLoggedIn) {
            page.pendingPageRefresh = false
            errorLine.text = ""
            return
        }
        if (!store.hasPurchaseEligibility)
            subscribeHandler.ensureNodesLoaded()
        page.synchronizeCatalogSelection()
        if (store.hasStoreData) {
            page.pendingPageRefresh = false
            return
        }
        page.pendingPageRefresh = true
        deferredStoreRefreshTimer.restart()
    }

    function refreshStoreData(force) {
        page.pendingPageRefresh = false
        if (!auth.isLoggedIn) {
            errorLine.text = ""
            return
        }
        if (force === true)
            store.refreshStoreData()
        else
            store.ensureStoreData()
    }

    function manualRefreshStoreData() {
        if (!auth.isLoggedIn || page.manualRefreshInProgress)
            return
        page.manualRefreshInProgress = true
        page.pendingPageRefresh = false
        Qt.callLater(function () {
            if (!loader.page.manualRefreshInProgress)
                return
            subscribeHandler.fetchNodes()
            if (!store.refreshStoreData())
                loader.page.manualRefreshInProgress = false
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
            const page = loader.page
            page.cancelPlanCheckout()
            page.selectedCatalogPlanId = 0
            page.selectedCatalogGroupId = ""
            page.pendingPageRefresh = false
            page.manualRefreshInProgress = false
            page.pendingCheckoutMode = ""
            loader.dialog.close()
            page.resetTrafficOptionVisible = false
            page.currentUserSubscription = ({})
        }
        function onLoginSucceeded() { if (loader.page.active) loader.ensureStoreDataLoaded() }
        function onSessionRestored() { if (loader.page.active) loader.ensureStoreDataLoaded() }
    }

    Timer {
        id: deferredStoreRefreshTimer
        objectName: "deferredStoreRefreshTimer"
        interval: 280
        repeat: false
        onTriggered: {
            const page = loader.page
            if (page.active && !page.menuOpen && !page.paymentOverlayOpen)
                loader.refreshStoreData()
            else
                page.pendingPageRefresh = false
        }
    }
}
