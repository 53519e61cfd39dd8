import QtQuick
import appclient

// The store page's payment: the overlay's state from the submission of an order until the user
// goes back to the store, the polling of the order's status while the user pays in the browser,
// and the cooldown against opening another payment link too soon. StorePaymentOverlay shows it.
StorePageState {
    id: paymentFlow

    readonly property Timer pollTimer: paymentPollTimer
    // The payment link handed to the browser (the window offers it to copy when no browser took
    // it, while the order's status is still followed).
    property string paymentLink: ""

    // The backend no longer accepts the session while the status of a payment is polled.
    signal paymentSessionExpired(string message)

    function showPaymentOverlay(state, detail) {
        paymentState = state
        paymentStatusDetail = detail ? detail : ""
        paymentOverlayOpen = true
    }

    function resetPaymentOverlay() {
        paymentPollTimer.stop()
        store.cancelOrderStatusPolling()
        paymentOverlayOpen = false
        paymentOrderNo = ""
        paymentLink = ""
        paymentState = "idle"
        paymentStatusDetail = ""
        paymentPollAttempts = 0
    }

    function returnToStoreFromPayment() {
        purchaseInProgress = false
        previewLoading = false
        resetPaymentOverlay()
    }

    function finishPaymentSuccess() {
        paymentPollTimer.stop()
        paymentState = "success"
        paymentStatusDetail = ""
        auth.refreshUserInfo()
        subscribeHandler.fetchNodes()
        refreshStoreData(true)
    }

    function pollPaymentStatus() {
        if (!active || menuOpen || !paymentOverlayOpen || paymentState !== "waiting" || paymentOrderNo === "") {
            paymentPollTimer.stop()
            return
        }
        if (paymentPollAttempts >= paymentPollMaxAttempts) {
            paymentPollTimer.stop()
            paymentState = "timeout"
            paymentStatusDetail = ""
            return
        }
        paymentPollAttempts += 1
        store.fetchOrderStatus(paymentOrderNo)
    }

    function paymentOverlayIsTerminal() {
        return paymentState === "success" || paymentState === "failed" || paymentState === "timeout"
    }

    function paymentOverlayTitle() {
        const keys = { success: "payment_success_title", failed: "payment_failed_title", timeout: "payment_timeout_title" }
        return Translations.t(keys[paymentState] || "payment_processing_title")
    }

    function paymentOverlayMessage() {
        if (paymentState === "failed" && paymentStatusDetail !== "")
            return paymentStatusDetail
        const keys = { preparing: "payment_preparing_message", opening: "payment_opening_message",
                       success: "payment_success_message", failed: "payment_failed_message",
                       timeout: "payment_timeout_message" }
        if (keys[paymentState])
            return Translations.t(keys[paymentState])
        return paymentStatusDetail !== "" ? paymentStatusDetail : Translations.t("payment_waiting_message")
    }

    function startPaymentLinkCooldown() {
        paymentLinkCooldownEndsAtMs = Date.now() + paymentLinkCooldownDurationSeconds * 1000
        refreshPaymentLinkCooldown()
        paymentLinkCooldownTimer.restart()
    }

    function refreshPaymentLinkCooldown() {
        if (paymentLinkCooldownEndsAtMs <= 0) {
            paymentLinkCooldownSecondsRemaining = 0
            paymentLinkCooldownTimer.stop()
            return
        }
        const remaining = Math.max(0, Math.ceil((paymentLinkCooldownEndsAtMs - Date.now()) / 1000))
        paymentLinkCooldownSecondsRemaining = remaining
        if (remaining === 0) {
            paymentLinkCooldownEndsAtMs = 0
            paymentLinkCooldownTimer.stop()
        }
    }

    function handleOrderStatusUpdated(orderNo, status) {
        if (!paymentOverlayOpen || orderNo !== paymentOrderNo)
            return
        if (status === 2 || status === 5) {
            finishPaymentSuccess()
        } else if (status === 3 || status === 4) {
            paymentPollTimer.stop()
            paymentState = "failed"
            paymentStatusDetail = ""
            subscribeHandler.fetchNodes()
        } else {
            paymentStatusDetail = ""
        }
    }

    function handleOrderStatusFailed(orderNo, error) {
        if (!paymentOverlayOpen || orderNo !== paymentOrderNo || paymentState !== "waiting")
            return
        if (Translations.errorKey(error) === "error_auth_expired") {
            paymentPollTimer.stop()
            paymentSessionExpired(Translations.translateError(error))
            return
        }
        paymentStatusDetail = Translations.translateError(error)
    }

    Timer {
        id: paymentPollTimer
        objectName: "paymentPollTimer"
        interval: 3000
        repeat: true
        onTriggered: paymentFlow.pollPaymentStatus()
    }

    Timer {
        id: paymentLinkCooldownTimer
        objectName: "paymentLinkCooldownTimer"
        interval: 1000
        repeat: true
        onTriggered: paymentFlow.refreshPaymentLinkCooldown()
    }
}
