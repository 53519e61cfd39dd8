import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Covers the window from the submission of an order until the user goes back to the store:
// a circle with a busy indicator or the outcome icon, the state's title and message, the
// order number while the payment runs, and the state's way back. It also polls the order's
// status while the user pays in the browser and keeps the cooldown against opening another
// payment link too soon; the state itself lives in the page's properties.
Rectangle {
    id: paymentOverlay

    property Item page: null
    readonly property alias pollTimer: paymentPollTimer
    readonly property bool terminal: page.paymentState === "success" || page.paymentState === "failed"
                                     || page.paymentState === "timeout"

    function showPaymentOverlay(state, detail) {
        page.paymentState = state
        page.paymentStatusDetail = detail ? detail : ""
        page.paymentOverlayOpen = true
    }

    function resetPaymentOverlay() {
        paymentPollTimer.stop()
        store.cancelOrderStatusPolling()
        page.paymentOverlayOpen = false
        page.paymentOrderNo = ""
        page.paymentState = "idle"
        page.paymentStatusDetail = ""
        page.paymentPollAttempts = 0
    }

    function returnToStoreFromPayment() {
        page.purchaseInProgress = false
        page.previewLoading = false
        resetPaymentOverlay()
    }

    function finishPaymentSuccess() {
        paymentPollTimer.stop()
        page.paymentState = "success"
        page.paymentStatusDetail = ""
        auth.refreshUserInfo()
        subscribeHandler.fetchNodes()
        page.refreshStoreData(true)
    }

    function pollPaymentStatus() {
        if (!page.active || page.menuOpen || !page.paymentOverlayOpen || page.paymentState !== "waiting" || page.paymentOrderNo === "") {
            paymentPollTimer.stop()
            return
        }
        if (page.paymentPollAttempts >= page.paymentPollMaxAttempts) {
            paymentPollTimer.stop()
            page.paymentState = "timeout"
            page.paymentStatusDetail = ""
            return
        }
        page.paymentPollAttempts += 1
        store.fetchOrderStatus(page.paymentOrderNo)
    }

    function paymentOverlayIsTerminal() {
        return page.paymentState === "success" || page.paymentState === "failed" || page.paymentState === "timeout"
    }

    function paymentOverlayTitle() {
        const keys = { success: "payment_success_title", failed: "payment_failed_title", timeout: "payment_timeout_title" }
        return Translations.t(keys[page.paymentState] || "payment_processing_title")
    }

    function paymentOverlayMessage() {
        if (page.paymentState === "failed" && page.paymentStatusDetail !== "")
            return page.paymentStatusDetail
        const keys = { preparing: "payment_preparing_message", opening: "payment_opening_message",
                       success: "payment_success_message", failed: "payment_failed_message",
                       timeout: "payment_timeout_message" }
        if (keys[page.paymentState])
            return Translations.t(keys[page.paymentState])
        return page.paymentStatusDetail !== "" ? page.paymentStatusDetail : Translations.t("payment_waiting_message")
    }

    function startPaymentLinkCooldown() {
        page.paymentLinkCooldownEndsAtMs = Date.now() + page.paymentLinkCooldownDurationSeconds * 1000
        refreshPaymentLinkCooldown()
        paymentLinkCooldownTimer.restart()
    }

    function refreshPaymentLinkCooldown() {
        if (page.paymentLinkCooldownEndsAtMs <= 0) {
            page.paymentLinkCooldownSecondsRemaining = 0
            paymentLinkCooldownTimer.stop()
            return
        }
        const remaining = Math.max(0, Math.ceil((page.paymentLinkCooldownEndsAtMs - Date.now()) / 1000))
        page.paymentLinkCooldownSecondsRemaining = remaining
        if (remaining === 0) {
            page.paymentLinkCooldownEndsAtMs = 0
            paymentLinkCooldownTimer.stop()
        }
    }

    function handleOrderStatusUpdated(orderNo, status) {
        if (!page.paymentOverlayOpen || orderNo !== page.paymentOrderNo)
            return
        if (status === 2 || status === 5) {
            finishPaymentSuccess()
        } else if (status === 3 || status === 4) {
            paymentPollTimer.stop()
            page.paymentState = "failed"
            page.paymentStatusDetail = ""
            subscribeHandler.fetchNodes()
        } else {
            page.paymentStatusDetail = ""
        }
    }

    function handleOrderStatusFailed(orderNo, error) {
        if (!page.paymentOverlayOpen || orderNo !== page.paymentOrderNo || page.paymentState !== "waiting")
            return
        if (Translations.errorKey(error) === "error_auth_expired") {
            paymentPollTimer.stop()
            page.showAuthExpiredFlash(Translations.translateError(error))
            return
        }
        page.paymentStatusDetail = Translations.translateError(error)
    }

    Timer {
        id: paymentPollTimer
        objectName: "paymentPollTimer"
        interval: 3000
        repeat: true
        onTriggered: paymentOverlay.pollPaymentStatus()
    }

    Timer {
        id: paymentLinkCooldownTimer
        objectName: "paymentLinkCooldownTimer"
        interval: 1000
        repeat: true
        onTriggered: paymentOverlay.refreshPaymentLinkCooldown()
    }

    anchors.fill: parent
    z: 110
    visible: page.paymentOverlayOpen
    color: Theme.contentBackgroundColor

    // The button of the state takes the keyboard focus as it appears.
    onVisibleChanged: if (visible) Qt.callLater(focusButton)
    onTerminalChanged: if (visible) Qt.callLater(focusButton)

    function focusButton() {
        if (paymentOkButton.visible)
            paymentOkButton.forceActiveFocus()
        else if (paymentReturnButton.visible)
            paymentReturnButton.forceActiveFocus()
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: function (wheel) { wheel.accepted = true }
        Accessible.role: Accessible.Pane
        Accessible.name: paymentTitle.text
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(paymentOverlay.width - 40, 320)
        spacing: 18

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 76
            Layout.preferredHeight: 76

            Rectangle {
                objectName: "paymentStatusCircle"
                anchors.fill: parent
                radius: width / 2
                color: paymentOverlay.page.paymentState === "success" ? Theme.successColor
                     : paymentOverlay.terminal ? Theme.dangerColor : Theme.activeBackgroundColor
                opacity: paymentOverlay.terminal ? 1.0 : 0.45
            }
            BusyIndicator {
                objectName: "paymentBusyIndicator"
                anchors.centerIn: parent
                width: 54
                height: 54
                visible: paymentOverlay.visible && !paymentOverlay.terminal
                running: visible
                palette.dark: Theme.accentColor
            }
            AppIcon {
                objectName: "paymentStatusIcon"
                anchors.centerIn: parent
                width: 34
                height: 34
                visible: paymentOverlay.terminal
                source: paymentOverlay.page.paymentState === "success" ? "qrc:/icons/check.svg" : "qrc:/icons/close.svg"
                tint: Theme.darkMode ? "#0b1322" : "white"
            }
        }

        StaticText {
            heading: true
            id: paymentTitle
            objectName: "paymentOverlayTitle"
            Layout.fillWidth: true
            text: { paymentOverlay.page.paymentState; Translations.currentLanguage; return paymentOverlay.paymentOverlayTitle() }
            textFormat: Text.PlainText
            color: Theme.textColor
            font.pixelSize: 22
            font.weight: Theme.emphasisFontWeight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        StaticText {
            objectName: "paymentOverlayMessage"
            Layout.fillWidth: true
            text: {
                paymentOverlay.page.paymentState
                paymentOverlay.page.paymentStatusDetail
                Translations.currentLanguage
                return paymentOverlay.paymentOverlayMessage()
            }
            textFormat: Text.PlainText
            color: Theme.mutedTextColor
            font.pixelSize: Theme.bodyFontSize
            lineHeight: 1.3
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        StaticText {
            objectName: "paymentOrderNumber"
            Layout.fillWidth: true
            visible: paymentOverlay.page.paymentOrderNo !== "" && !paymentOverlay.terminal
            text: paymentOverlay.page.paymentOrderNo
            textFormat: Text.PlainText
            color: Theme.subtleTextColor
            font.pixelSize: Theme.metaFontSize
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
        }

        OutlinedButton {
            id: paymentReturnButton
            objectName: "paymentReturnButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            visible: paymentOverlay.page.paymentState === "waiting"
            text: Translations.t("payment_return_to_store")
            onClicked: paymentOverlay.returnToStoreFromPayment()
        }

        FilledButton {
            id: paymentOkButton
            objectName: "paymentOkButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            visible: paymentOverlay.terminal
            text: Translations.t("ok")
            onClicked: paymentOverlay.resetPaymentOverlay()
        }
    }
}
