import QtQuick
import appclient
import "storeCatalog.js" as StoreCatalog

// The store page's checkout: the no-refund confirmation, the quote and the coupon, the
// submission of an order, its checkout and the opening of the payment link, and where each
// failure of the store shows. It works on the page's state (`page`) and hands the payment's
// progress to the overlay through the page.
//
// The store's order calls block in a nested event loop, so every step copies what it needs
// before such a call and checks afterwards that it still holds.
QtObject {
    id: checkoutFlow

    property Item page: null
    property var drawer: null
    property var dialog: null
    property Item errorLine: null
    property var flash: null
    property Item overlay: null

    // Failures reported while an order or checkout call runs, judged once it has returned.
    property var orderCallFailures: null
    property bool checkoutAnswered: false

    function clearSelectedPlan() {
        page.resetTrafficMode = false
        page.selectedCheckoutPlanId = 0
        page.selectedPlanQuantity = 0
        page.checkoutPlanSignature = ""
        page.checkoutSelectionRevision += 1
        page.checkoutPreviewRequestSerial += 1
        page.checkoutPreviewRevision = -1
        page.pendingCheckoutMode = ""
        page.hasOrderPreview = false
        page.previewLoading = false
        page.couponApplyInProgress = false
        page.appliedCoupon = ""
        page.drawerErrorMessage = ""
        drawer.resetCoupon()
    }

    function checkoutStillAllowed(mode) {
        return mode === "reset" ? page.canResetCurrentTraffic : (mode === "plan" && page.checkoutSelectionValid)
    }

    function requestNoRefundConfirmation(mode) {
        if ((mode === "plan" && !page.checkoutSelectionValid) || (mode === "reset" && !page.canResetCurrentTraffic)) {
            errorLine.text = page.selectionUnavailableMessage()
            return
        }
        page.pendingCheckoutMode = mode ? mode : ""
        dialog.open()
    }

    function proceedAfterNoRefundConfirmation() {
        const mode = page.pendingCheckoutMode
        const revision = page.checkoutSelectionRevision
        page.pendingCheckoutMode = ""
        dialog.close()
        if ((mode === "plan" && !page.checkoutSelectionValid) || (mode === "reset" && !page.canResetCurrentTraffic)) {
            page.cancelPlanCheckout()
            errorLine.text = page.selectionUnavailableMessage()
            return
        }
        if (mode === "plan" && page.selectedPaymentIndex >= 0)
            refreshOrderPreview()
        if (page.active && auth.isLoggedIn && page.checkoutSelectionRevision === revision && checkoutStillAllowed(mode))
            drawer.open()
    }

    function openResetTrafficCheckout() {
        if (!page.canResetCurrentTraffic || page.selectedPaymentIndex < 0)
            return
        clearSelectedPlan()
        page.resetTrafficMode = true
        page.hasOrderPreview = false
        page.previewLoading = false
        page.couponApplyInProgress = false
        page.appliedCoupon = ""
        page.drawerErrorMessage = ""
        errorLine.text = ""
        drawer.resetCoupon()
        requestNoRefundConfirmation("reset")
    }

    function refreshOrderPreview(coupon, applyingCoupon) {
        if (page.resetTrafficMode || page.previewLoading || page.purchaseInProgress || !page.checkoutSelectionValid || page.selectedPaymentIndex < 0)
            return
        const paymentId = Number(store.getPaymentMethod(page.selectedPaymentIndex).id || 0)
        if (paymentId <= 0) {
            page.hasOrderPreview = false
            return
        }
        const quotedCoupon = coupon === undefined || coupon === null ? page.appliedCoupon : String(coupon)
        const planId = page.selectedCheckoutPlanId
        const quantity = page.selectedPlanQuantity
        const revision = page.checkoutSelectionRevision
        page.checkoutPreviewRequestSerial += 1
        const serial = page.checkoutPreviewRequestSerial
        page.couponApplyInProgress = applyingCoupon === true
        page.drawerErrorMessage = ""
        page.previewLoading = true
        const quoted = store.preCreateOrder(planId, quantity, paymentId, quotedCoupon)
        if (serial !== page.checkoutPreviewRequestSerial || revision !== page.checkoutSelectionRevision)
            return
        page.previewLoading = false
        page.couponApplyInProgress = false
        if (!page.checkoutSelectionValid || Number(page.paymentMethodAt(page.selectedPaymentIndex).id || 0) !== paymentId) {
            page.hasOrderPreview = false
            return
        }
        if (!quoted)
            return
        page.checkoutPreviewPrice = store.calculatedPrice
        page.checkoutPreviewAmount = store.calculatedAmount
        page.checkoutPreviewDiscount = store.couponDiscount
        page.checkoutPreviewRevision = revision
        page.checkoutPreviewPaymentId = paymentId
        page.checkoutPreviewCoupon = quotedCoupon
        page.appliedCoupon = quotedCoupon
        page.hasOrderPreview = true
        errorLine.text = ""
        page.drawerErrorMessage = ""
    }

    function applyCoupon(coupon) {
        refreshOrderPreview(String(coupon || "").trim(), true)
    }

    // The user emptied the coupon field: no order carries the coupon from now on (the held
    // quote no longer matches, so purchase waits), and the plan is quoted without it.
    function dropCoupon() {
        if (page.appliedCoupon === "")
            return
        page.appliedCoupon = ""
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
                                         shouldUseAndroidJumpCheckout(page.paymentMethodAt(page.selectedPaymentIndex)))
    }

    // Opens a payment link in the browser: only http and https links leave the client.
    function openPaymentLink(link) {
        return LinkOpener.open(link)
    }

    function closeCheckoutForFlash() {
        errorLine.text = ""
        page.drawerErrorMessage = ""
        page.paymentStatusDetail = ""
        page.pendingCheckoutMode = ""
        dialog.close()
        drawer.close()
        page.paymentOverlayOpen = false
    }

    function showAuthExpiredFlash(message) {
        closeCheckoutForFlash()
        flash.showError(Translations.t("error_auth_expired_title"), message ? message : Translations.t("error_auth_expired"))
    }

    function showConnectionRestartFlash() {
        closeCheckoutForFlash()
        flash.showError(Translations.t("error_connection_restart_title"), Translations.t("error_connection_restart_message"))
    }

    // Shows one failure of the store by where the page stands: a flash for an expired session
    // or a lost connection, the overlay during an order, else the drawer or the page's line.
    function presentStoreFailure(error) {
        const key = Translations.errorKey(error)
        const text = Translations.translateError(error)
        if (key === "error_auth_expired" || key === "error_timeout" || key === "error_connection") {
            page.purchaseInProgress = false
            page.previewLoading = false
            page.couponApplyInProgress = false
            overlay.pollTimer.stop()
            if (key === "error_auth_expired")
                showAuthExpiredFlash(text)
            else
                showConnectionRestartFlash()
            return
        }
        if (page.paymentOverlayOpen && page.purchaseInProgress) {
            page.purchaseInProgress = false
            page.previewLoading = false
            overlay.pollTimer.stop()
            page.showPaymentOverlay("failed", text)
            return
        }
        if (page.couponApplyInProgress) {
            page.drawerErrorMessage = localizedCouponError(error)
            page.couponApplyInProgress = false
        } else if (drawer.opened || page.previewLoading) {
            page.drawerErrorMessage = text
        } else {
            errorLine.text = text
        }
        page.previewLoading = false
        page.purchaseInProgress = false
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
            errorLine.text = Translations.translateError(failures[failures.length - 1])
    }

    function submitCheckout() {
        page.refreshPaymentLinkCooldown()
        if (!page.active || !auth.isLoggedIn || page.purchaseInProgress || page.paymentLinkCooldownActive || page.previewLoading
                || page.couponApplyInProgress || (!page.resetTrafficMode && !page.checkoutPreviewValid) || page.selectedPaymentIndex < 0)
            return
        if ((page.resetTrafficMode && !page.canResetCurrentTraffic) || (!page.resetTrafficMode && !page.checkoutSelectionValid)) {
            page.cancelPlanCheckout()
            errorLine.text = page.selectionUnavailableMessage()
            return
        }
        const planId = page.selectedCheckoutPlanId
        const quantity = page.selectedPlanQuantity
        const coupon = page.appliedCoupon
        const reset = page.resetTrafficMode
        const resetTarget = page.currentUserSubscription.id
        const paymentId = Number(store.getPaymentMethod(page.selectedPaymentIndex).id || 0)
        page.purchaseInProgress = true
        page.showPaymentOverlay("preparing", "")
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
        page.purchaseInProgress = false
        if (page.paymentState !== "failed")
            page.showPaymentOverlay("failed", Translations.t("error_unknown"))
    }

    function handleOrderCreated(orderNo) {
        if (!page.purchaseInProgress)
            return
        page.paymentOrderNo = orderNo
        page.showPaymentOverlay("opening", "")
        errorLine.text = ""
        checkoutAnswered = false
        const device = checkoutDeviceForPayment(page.paymentMethodAt(page.selectedPaymentIndex))
        const outcome = runOrderCall(function () { return store.checkoutOrder(orderNo, device) })
        if (checkoutAnswered || !page.purchaseInProgress) {
            showBackgroundFailures(outcome.failures)
            return
        }
        showBackgroundFailures(outcome.failures.slice(0, -1))
        if (outcome.failures.length > 0) {
            presentStoreFailure(outcome.failures[outcome.failures.length - 1])
        } else {
            // Neither links nor a failure (the sign-in changed meanwhile): never leave the
            // overlay opening with no way out.
            page.purchaseInProgress = false
            page.showPaymentOverlay("failed", Translations.t("error_unknown"))
        }
    }

    function handleCheckoutReady(checkoutUrl, checkoutType, payUrl, qrCode, urlScheme) {
        if (!page.purchaseInProgress)
            return
        checkoutAnswered = true
        const link = checkoutUrlForPlatform(checkoutUrl, checkoutType, payUrl, qrCode, urlScheme)
        if (link === "") {
            page.purchaseInProgress = false
            page.paymentOverlayOpen = false
            errorLine.text = Translations.t("error_checkout_url_missing")
            return
        }
        page.purchaseInProgress = false
        drawer.close()
        if (!openPaymentLink(link)) {
            page.showPaymentOverlay("failed", Translations.t("error_checkout_url_missing"))
            return
        }
        page.startPaymentLinkCooldown()
        page.showPaymentOverlay("waiting", "")
        page.paymentPollAttempts = 0
        page.pollPaymentStatus()
        overlay.pollTimer.restart()
    }

    // A checkout paid from the account balance needs no link: the order is paid already.
    function handleBalanceCheckoutCompleted(orderNo) {
        if (!page.purchaseInProgress)
            return
        checkoutAnswered = true
        page.purchaseInProgress = false
        drawer.close()
        if (orderNo)
            page.paymentOrderNo = orderNo
        if (page.paymentOverlayOpen)
            page.finishPaymentSuccess()
    }

    // Keeps the chosen payment method inside the list: the first one when the choice fell out.
    function keepPaymentChoiceInList() {
        const count = store.paymentMethodNames.length
        if (page.selectedPaymentIndex < 0 || page.selectedPaymentIndex >= count)
            page.selectedPaymentIndex = count > 0 ? 0 : -1
    }

    function handlePaymentMethodsChanged() {
        page.manualRefreshInProgress = false
        keepPaymentChoiceInList()
        if (drawer.opened && !page.resetTrafficMode && !page.previewLoading && !page.purchaseInProgress) {
            page.hasOrderPreview = false
            refreshOrderPreview()
        }
    }

    function handleOperationFailed(error) {
        if (!page.active && !page.purchaseInProgress && !page.couponApplyInProgress)
            return
        page.manualRefreshInProgress = false
        if (orderCallFailures !== null) {
            orderCallFailures = orderCallFailures.concat([error === undefined || error === null ? "" : String(error)])
            return
        }
        presentStoreFailure(error)
    }

    function selectPaymentMethod(index) {
        if (page.previewLoading || page.purchaseInProgress || (index === page.selectedPaymentIndex && page.checkoutPreviewValid))
            return
        page.selectedPaymentIndex = index
        page.hasOrderPreview = false
        page.drawerErrorMessage = ""
        refreshOrderPreview()
    }
}
