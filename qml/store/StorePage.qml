import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The store: the plan catalogue grouped into tabs, the traffic reset of the current plan, the
// no-refund confirmation, the checkout drawer and the payment overlay that follows an order
// until the backend reports it paid. The page's state and its steps are the layers it is built
// on (StorePageState, StorePaymentFlow, StoreDataLoader, StoreCheckoutFlow); this file lays
// the page out, and its parts take what they show as properties and report with signals.
StoreCheckoutFlow {
    id: storePage
    objectName: "storePage"

    drawer: purchaseDrawer
    dialog: noRefundDialog
    onCatalogTabReset: catalogView.planTabsScroll.contentX = 0
    onFlashRequested: function (title, message) { storeFlash.showError(title, message) }

    // Layers that cover the whole window (payment overlay, dialog, drawer) hang off its
    // content item, so they also cover the shell's header and menu.
    readonly property Item overlayHost: Window.window ? Window.window.contentItem : storePage

    // Catalogue choices

    function selectCatalogGroup(groupId) {
        if (purchaseInProgress || paymentOverlayOpen || groupId === selectedCatalogGroupId)
            return
        const group = catalogGroups.find(function (entry) { return entry.id === groupId && entry.plans.length > 0 })
        if (!group)
            return
        clearSelectedPlan()
        selectedCatalogGroupId = groupId
        selectedCatalogPlanId = Number(group.plans[0].id)
        storeErrorMessage = ""
        storeScroll.contentY = 0
    }

    function selectPlanOption(item) {
        const planId = Number(item.subscribe_id || 0)
        const quantity = Number(item.quantity || 0)
        if (purchaseInProgress || paymentOverlayOpen)
            return
        if (!groupContainsPlan(selectedCatalogGroup, planId) || !validPlanSelection(planId, quantity)) {
            storeErrorMessage = selectionUnavailableMessage()
            return
        }
        clearSelectedPlan()
        selectedCatalogPlanId = planId
        selectedCheckoutPlanId = planId
        selectedPlanQuantity = quantity
        checkoutPlanSignature = planSignature(planId)
        storeErrorMessage = ""
        requestNoRefundConfirmation("plan")
    }

    onActiveChanged: {
        if (active) {
            syncCurrentUserSubscription()
            if (paymentOverlayOpen) {
                if (paymentState === "waiting")
                    pollTimer.restart()
                return
            }
            clearSelectedPlan()
            ensureStoreDataLoaded()
            return
        }
        deferredRefreshTimer.stop()
        pendingPageRefresh = false
        manualRefreshInProgress = false
        pendingCheckoutMode = ""
        noRefundDialog.close()
        purchaseDrawer.close()
        if (paymentOverlayOpen && paymentState === "waiting")
            pollTimer.stop()
        if (!paymentOverlayOpen && !paymentOverlayIsTerminal())
            resetPaymentOverlay()
    }

    onMenuOpenChanged: {
        if (menuOpen && paymentState === "waiting")
            pollTimer.stop()
        else if (!menuOpen && active && paymentOverlayOpen && paymentState === "waiting")
            pollTimer.restart()
    }

    Component.onCompleted: {
        storePageReady = true
        // The methods may have arrived before the page was made (another page loaded the store).
        keepPaymentChoiceInList()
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
            storePage.storeErrorMessage = ""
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
        function onOperationFailed(error) { storePage.handleOperationFailed(error) }
        function onOrderCreated(orderNo) { storePage.handleOrderCreated(orderNo) }
        function onCheckoutReady(checkoutUrl, checkoutType, payUrl, qrCode, urlScheme) {
            storePage.handleCheckoutReady({ checkoutUrl: checkoutUrl, checkoutType: checkoutType, payUrl: payUrl,
                                            qrCode: qrCode, urlScheme: urlScheme })
        }
        function onBalanceCheckoutCompleted(orderNo) { storePage.handleBalanceCheckoutCompleted(orderNo) }
        function onPaymentMethodsChanged() { storePage.handlePaymentMethodsChanged() }
        function onOrderStatusUpdated(orderNo, status) { storePage.handleOrderStatusUpdated(orderNo, status) }
        function onOrderStatusFailed(orderNo, error) { storePage.handleOrderStatusFailed(orderNo, error) }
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

            StaticText {
                id: storeErrorText
                objectName: "storeErrorText"
                Layout.fillWidth: true
                text: storePage.storeErrorMessage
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
                spacing: storePage.sectionSpacing
                offered: storePage.canResetCurrentTraffic
                selected: storePage.resetTrafficMode
                clickable: storePage.selectedPaymentIndex >= 0
                priceText: storePage.formatPrice(storePage.currentResetTrafficPrice)
                cardRadius: storePage.cardRadius
                onChosen: storePage.openResetTrafficCheckout()
            }

            StoreCatalogView {
                id: catalogView
                objectName: "catalogView"
                Layout.fillWidth: true
                spacing: storePage.sectionSpacing
                groups: storePage.catalogGroups
                selectedGroupId: storePage.selectedCatalogGroupId
                groupDescription: storePage.selectedCatalogGroup.description ? storePage.selectedCatalogGroup.description : ""
                sections: storePage.catalogPlanSections
                selectedPlanId: storePage.selectedCheckoutPlanId
                selectedQuantity: storePage.selectedPlanQuantity
                tabsEnabled: !storePage.purchaseInProgress && !storePage.paymentOverlayOpen
                loading: storePage.showingPageLoading
                hasPlans: storePage.catalogPlans.length > 0
                hasRestrictedPlans: storePage.catalogHasRestrictedPlans
                hasOptions: storePage.catalogPlanOptions.length > 0
                cardRadius: storePage.cardRadius
                rowHeight: storePage.rowHeight
                onGroupChosen: function (groupId) { storePage.selectCatalogGroup(groupId) }
                onOptionChosen: function (option) { storePage.selectPlanOption(option) }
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
        open: storePage.paymentOverlayOpen
        paymentState: storePage.paymentState
        orderNo: storePage.paymentOrderNo
        title: { storePage.paymentState; Translations.currentLanguage; return storePage.paymentOverlayTitle() }
        message: {
            storePage.paymentState
            storePage.paymentStatusDetail
            Translations.currentLanguage
            return storePage.paymentOverlayMessage()
        }
        onReturnRequested: storePage.returnToStoreFromPayment()
        onDismissed: storePage.resetPaymentOverlay()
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

    // The checkout drawer as the store shows it: a plan (or the traffic reset) bought with money.
    PlanCheckoutDrawer {
        id: purchaseDrawer
        objectName: "purchaseDrawer"
        parent: storePage.overlayHost
        pointsMode: false
        couponEnabled: !storePage.resetTrafficMode
        appliedCoupon: storePage.resetTrafficMode ? "" : storePage.appliedCoupon
        couponTaken: store.quoteTookCoupon
        planTitle: {
            if (storePage.resetTrafficMode)
                return Translations.t("reset_traffic_title")
            const label = storePage.selectedPlanOption.label ? storePage.selectedPlanOption.label : ""
            return label !== "" ? storePage.localizedPlanName(storePage.selectedSubscription.name) + " · " + label
                                : Translations.t("purchase")
        }
        planSubtitle: storePage.formatPrice(storePage.selectedPlanPrice)
        selectedPaymentIndex: storePage.selectedPaymentIndex
        previewLoading: storePage.previewLoading
        actionInProgress: storePage.purchaseInProgress
        errorMessage: storePage.drawerErrorMessage
        currencySymbol: storePage.displayCurrencySymbol
        displayedOriginalPrice: storePage.displayedOriginalPrice
        displayedDiscount: storePage.displayedDiscount
        displayedAmount: storePage.displayedAmount
        hasBreakdownRows: storePage.hasBreakdownRows
        interactiveEnabled: storePage.active
        canSubmit: storePage.selectedPaymentIndex >= 0 && !storePage.paymentLinkCooldownActive
                   && !storePage.previewLoading && !storePage.couponApplyInProgress
                   && (storePage.resetTrafficMode ? storePage.canResetCurrentTraffic
                                                  : storePage.checkoutSelectionValid && storePage.checkoutPreviewValid)
        actionText: storePage.paymentLinkCooldownActive
                    ? Translations.t("payment_link_cooldown").arg(storePage.paymentLinkCooldownSecondsRemaining)
                    : Translations.t("purchase")
        onOpened: {
            storePage.refreshPaymentLinkCooldown()
            storePage.storeErrorMessage = ""
        }
        onPaymentSelected: function (index) { storePage.selectPaymentMethod(index) }
        onCouponApplyRequested: function (coupon) { storePage.applyCoupon(coupon) }
        onCouponCleared: storePage.dropCoupon()
        onErrorClearRequested: storePage.drawerErrorMessage = ""
        onSubmitRequested: storePage.submitCheckout()
    }
}
