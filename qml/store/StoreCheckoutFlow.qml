import QtQuick
import appclient
import "storeCatalog.js" as StoreCatalog

// The store page's checkout: the no-refund confirmation, the quote and the coupon, the
// submission of an order, its checkout and the opening of the payment link, and where each
// failure of the store shows.
//
// The store's order calls block in a nested event loop, so every step copies what it needs
// before such a call and checks afterwards that it still holds.
StoreDataLoader {
    id: checkoutFlow

    // A failure that closes the checkout is shown as a flash over the page.
    signal flashRequested(string title, string message)

    onPaymentSessionExpired: function (message) { showAuthExpiredFlash(message) }

    // Failures reported while an order or checkout call runs, judged once it has returned.
    property var orderCallFailures: null
    property bool checkoutAnswered: false

    function checkoutStillAllowed(mode) {
        return mode === "reset" ? canResetCurrentTraffic : (mode === "plan" && checkoutSelectionValid)
    }

    function requestNoRefundConfirmation(mode) {
        if ((mode === "plan" && !checkoutSelectionValid) || (mode === "reset" && !canResetCurrentTraffic)) {
            storeErrorMessage = selectionUnavailableMessage()
            return
        }
        pendingCheckoutMode = mode ? mode : ""
        dialog.open()
    }

    function proceedAfterNoRefundConfirmation() {
        const mode = pendingCheckoutMode
        const revision = checkoutSelectionRevision
        pendingCheckoutMode = ""
        dialog.close()
        if ((mode === "plan" && !checkoutSelectionValid) || (mode === "reset" && !canResetCurrentTraffic)) {
            cancelPlanCheckout()
            storeErrorMessage = selectionUnavailableMessage()
            return
        }
        if (mode === "plan" && selectedPaymentIndex >= 0)
            refreshOrderPreview()
        if (active && auth.isLoggedIn && checkoutSelectionRevision === revision && checkoutStillAllowed(mode))
            drawer.open()
    }

    function openResetTrafficCheckout() {
        if (!canResetCurrentTraffic || selectedPaymentIndex < 0)
            return
        clearSelectedPlan()
        resetTrafficMode = true
        hasOrderPreview = false
        previewLoading = false
        couponApplyInProgress = false
        appliedCoupon = ""
        drawerErrorMessage = ""
        storeErrorMessage = ""
        drawer.resetCoupon()
        requestNoRefundConfirmation("reset")
    }

    function refreshOrderPreview(coupon, applyingCoupon) {
        if (resetTrafficMode || previewLoading || purchaseInProgress || !checkoutSelectionValid || selectedPaymentIndex < 0)
            return
        const paymentId = Number(store.getPaymentMethod(selectedPaymentIndex).id || 0)
        if (paymentId <= 0) {
            hasOrderPreview = false
            return
        }
        const quotedCoupon = coupon === undefined || coupon === null ? appliedCoupon : String(coupon)
        const planId = selectedCheckoutPlanId
        const quantity = selectedPlanQuantity
        const revision = checkoutSelectionRevision
        checkoutPreviewRequestSerial += 1
        const serial = checkoutPreviewRequestSerial
        couponApplyInProgress = applyingCoupon === true
        drawerErrorMessage = ""
        previewLoading = true
        const quoted = store.preCreateOrder(planId, quantity, paymentId, quotedCoupon)
        if (serial !== checkoutPreviewRequestSerial || revision !== checkoutSelectionRevision)
            return
        previewLoading = false
        couponApplyInProgress = false
        if (!checkoutSelectionValid || Number(paymentMethodAt(selectedPaymentIndex).id || 0) !== paymentId) {
            hasOrderPreview = false
            return
        }
        if (!quoted)
            return
        checkoutPreviewPrice = store.calculatedPrice
        checkoutPreviewAmount = store.calculatedAmount
        checkoutPreviewDiscount = store.couponDiscount
        checkoutPreviewRevision = revision
        checkoutPreviewPaymentId = paymentId
        checkoutPreviewCoupon = quotedCoupon
        appliedCoupon = quotedCoupon
        hasOrderPreview = true
        storeErrorMessage = ""
        drawerErrorMessage = ""
    }

    function applyCoupon(coupon) {
        refreshOrderPreview(String(coupon || "").trim(), true)
    }

    // The user emptied the coupon field: no order carries the coupon from now on (the held
    // quote no longer matches, so purchase waits), and the plan is quoted without it.
    function dropCoupon() {
        if (appliedCoupon === "")
            return
        appliedCoupon = ""
        refreshOrderPreview("", false)
    }

    function localizedCouponError(raw) {
        if (String(raw || "").trim().toLowerCase().indexOf("coupon") >= 0)
            return Translations.t("coupon_invalid")
        return Translations.translateError(raw)
    }

    function shouldUseAndroidJumpCheckout(paymentMethod) {
        if (Qt.platform.os !== "android")
            return false
        const key = drawer.paymentKey(paymentMethod)
        return key === "wechat" || key === "alipay"
    }

    function checkoutDeviceForPayment(paymentMethod) {
        return shouldUseAndroidJumpCheckout(paymentMethod) ? "jump" : ""
    }

    function checkoutUrlForPlatform(checkoutUrl, checkoutType, payUrl, qrCode, urlScheme) {
        return StoreCatalog.checkoutLink(checkoutUrl, checkoutType, payUrl, qrCode, urlScheme,
                                         shouldUseAndroidJumpCheckout(paymentMethodAt(selectedPaymentIndex)))
    }

    // Opens a payment link in the browser: only http and https links leave the client.
    function openPaymentLink(link) {
        return LinkOpener.open(link)
    }

    function closeCheckoutForFlash() {
        storeErrorMessage = ""
        drawerErrorMessage = ""
        paymentStatusDetail = ""
        pendingCheckoutMode = ""
        dialog.close()
        drawer.close()
        paymentOverlayOpen = false
    }

    function showAuthExpiredFlash(message) {
        closeCheckoutForFlash()
        flashRequested(Translations.t("error_auth_expired_title"), message ? message : Translations.t("error_auth_expired"))
    }

    function showConnectionRestartFlash() {
        closeCheckoutForFlash()
        flashRequested(Translations.t("error_connection_restart_title"), Translations.t("error_connection_restart_message"))
    }

    // Shows one failure of the store by where the page stands: a flash for an expired session
    // or a lost connection, the overlay during an order, else the drawer or the page's line.
    function presentStoreFailure(error) {
        const key = Translations.errorKey(error)
        const text = Translations.translateError(error)
        if (key === "error_auth_expired" || key === "error_timeout" || key === "error_connection") {
            purchaseInProgress = false
            previewLoading = false
            couponApplyInProgress = false
            pollTimer.stop()
            if (key === "error_auth_expired")
                showAuthExpiredFlash(text)
            else
                showConnectionRestartFlash()
            return
        }
        if (paymentOverlayOpen && purchaseInProgress) {
            purchaseInProgress = false
            previewLoading = false
            pollTimer.stop()
            showPaymentOverlay("failed", text)
            return
        }
        if (couponApplyInProgress) {
            drawerErrorMessage = localizedCouponError(error)
            couponApplyInProgress = false
        } else if (drawer.opened || previewLoading) {
            drawerErrorMessage = text
        } else {
            storeErrorMessage = text
        }
        previewLoading = false
        purchaseInProgress = false
    }

    // Runs one blocking order or checkout call and returns its result with the failures the
    // store reported meanwhile. The call's own failure is the last one, reported just before
    // it returns; earlier ones come from loads that ran beside it.
    function runOrderCall(call) {
        const outer = orderCallFailures
        orderCallFailures = []
        let result = false
        let failures = []
        try {
            result = call()
        } finally {
            failures = orderCallFailures
            orderCallFailures = outer
        }
        return { result: result === true, failures: failures }
    }

    // Failures of loads that ran beside a call that went through: they are the page's, not the order's.
    function showBackgroundFailures(failures) {
        if (failures.length > 0)
            storeErrorMessage = Translations.translateError(failures[failures.length - 1])
    }

    function submitCheckout() {
        refreshPaymentLinkCooldown()
        if (!active || !auth.isLoggedIn || purchaseInProgress || paymentLinkCooldownActive || previewLoading
                || couponApplyInProgress || (!resetTrafficMode && !checkoutPreviewValid) || selectedPaymentIndex < 0)
            return
        if ((resetTrafficMode && !canResetCurrentTraffic) || (!resetTrafficMode && !checkoutSelectionValid)) {
            cancelPlanCheckout()
            storeErrorMessage = selectionUnavailableMessage()
            return
        }
        const planId = selectedCheckoutPlanId
        const quantity = selectedPlanQuantity
        const coupon = appliedCoupon
        const reset = resetTrafficMode
        const resetTarget = currentUserSubscription.id
        const paymentId = Number(store.getPaymentMethod(selectedPaymentIndex).id || 0)
        purchaseInProgress = true
        showPaymentOverlay("preparing", "")
        drawer.close()
        const outcome = runOrderCall(function () {
            return reset ? store.createResetTrafficOrder(resetTarget, paymentId)
                         : store.createOrder(planId, quantity, paymentId, coupon)
        })
        if (outcome.result) {
            showBackgroundFailures(outcome.failures)
            return
        }
        showBackgroundFailures(outcome.failures.slice(0, -1))
        if (outcome.failures.length > 0)
            presentStoreFailure(outcome.failures[outcome.failures.length - 1])
        purchaseInProgress = false
        if (paymentState !== "failed")
            showPaymentOverlay("failed", Translations.t("error_unknown"))
    }

    function handleOrderCreated(orderNo) {
        if (!purchaseInProgress)
            return
        paymentOrderNo = orderNo
        showPaymentOverlay("opening", "")
        storeErrorMessage = ""
        checkoutAnswered = false
        const device = checkoutDeviceForPayment(paymentMethodAt(selectedPaymentIndex))
        const outcome = runOrderCall(function () { return store.checkoutOrder(orderNo, device) })
        if (checkoutAnswered || !purchaseInProgress) {
            showBackgroundFailures(outcome.failures)
            return
        }
        showBackgroundFailures(outcome.failures.slice(0, -1))
        if (outcome.failures.length > 0) {
            presentStoreFailure(outcome.failures[outcome.failures.length - 1])
        } else {
            // Neither links nor a failure (the sign-in changed meanwhile): never leave the
            // overlay opening with no way out.
            purchaseInProgress = false
            showPaymentOverlay("failed", Translations.t("error_unknown"))
        }
    }

    // The store's answer to a checkout, one record: checkoutUrl, checkoutType, payUrl, qrCode
    // and urlScheme as the store reported them.
    function handleCheckoutReady(answer) {
        if (!purchaseInProgress)
            return
        checkoutAnswered = true
        const link = checkoutUrlForPlatform(answer.checkoutUrl, answer.checkoutType, answer.payUrl, answer.qrCode,
                                            answer.urlScheme)
        if (link === "") {
            purchaseInProgress = false
            paymentOverlayOpen = false
            storeErrorMessage = Translations.t("error_checkout_url_missing")
            return
        }
        purchaseInProgress = false
        drawer.close()
        // A link that is not a web link is never opened. A web link that no browser takes
        // leaves the order open: the window offers the link to copy, the overlay follows the order.
        if (!LinkOpener.isWebLink(link)) {
            openPaymentLink(link)
            showPaymentOverlay("failed", Translations.t("error_checkout_url_missing"))
            return
        }
        paymentLink = link
        openPaymentLink(link)
        startPaymentLinkCooldown()
        showPaymentOverlay("waiting", "")
        paymentPollAttempts = 0
        pollPaymentStatus()
        pollTimer.restart()
    }

    // A checkout paid from the account balance needs no link: the order is paid already.
    function handleBalanceCheckoutCompleted(orderNo) {
        if (!purchaseInProgress)
            return
        checkoutAnswered = true
        purchaseInProgress = false
        drawer.close()
        if (orderNo)
            paymentOrderNo = orderNo
        if (paymentOverlayOpen)
            finishPaymentSuccess()
    }

    // Keeps the chosen payment method inside the list: the first one when the choice fell out.
    function keepPaymentChoiceInList() {
        const count = store.paymentMethodNames.length
        if (selectedPaymentIndex < 0 || selectedPaymentIndex >= count)
            selectedPaymentIndex = count > 0 ? 0 : -1
    }

    function handlePaymentMethodsChanged() {
        manualRefreshInProgress = false
        keepPaymentChoiceInList()
        if (drawer.opened && !resetTrafficMode && !previewLoading && !purchaseInProgress) {
            hasOrderPreview = false
            refreshOrderPreview()
        }
    }

    function handleOperationFailed(error) {
        if (!active && !purchaseInProgress && !couponApplyInProgress)
            return
        manualRefreshInProgress = false
        if (orderCallFailures !== null) {
            orderCallFailures = orderCallFailures.concat([error === undefined || error === null ? "" : String(error)])
            return
        }
        presentStoreFailure(error)
    }

    function selectPaymentMethod(index) {
        if (previewLoading || purchaseInProgress || (index === selectedPaymentIndex && checkoutPreviewValid))
            return
        selectedPaymentIndex = index
        hasOrderPreview = false
        drawerErrorMessage = ""
        refreshOrderPreview()
    }
}
