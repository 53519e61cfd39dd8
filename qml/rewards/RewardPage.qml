import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The invitation rewards: the account's invite code to copy, its points balance and the one
// plan it can redeem for points, placed as a balance order that is paid at once.
Item {
    id: rewardPage
    objectName: "rewardPage"

    property bool active: false
    property bool rewardPageReady: false
    property int catalogRevision: 0
    readonly property int purchaseEligibilityRevision: store.purchaseEligibilityRevision
    property bool inviteCopied: false
    property bool redeemBalanceInsufficient: false
    property bool redeemBalanceUnavailable: false
    property bool redeemCheckoutInProgress: false
    property bool manualRefreshInProgress: false
    property bool userInfoRequested: false
    property string redeemDrawerErrorMessage: ""
    readonly property string inviteCode: auth.userReferCode
    readonly property real rewardPointsValue: auth.userBalance

    // The store's plan list carries no change notification: the revisions re-read it.
    readonly property var rewardStorePlan: {
        catalogRevision
        purchaseEligibilityRevision
        const plans = store.purchasablePlans()
        return plans && plans.length > 0 ? plans[0] : ({})
    }
    readonly property bool rewardStorePlanReady: (Number(rewardStorePlan.id) || 0) > 0
    readonly property real rewardStorePlanCost: Number(rewardStorePlan.unit_price) || 0
    readonly property string unavailablePlanText: !store.hasStoreData ? Translations.t("loading")
                                                : !store.hasPurchaseEligibility ? Translations.t("store_plan_verification_required")
                                                : Translations.t("store_plan_unavailable")

    property var redeemPlanSnapshot: ({})
    property string redeemPlanSignature: ""
    readonly property real redeemPlanCost: Number(redeemPlanSnapshot.unit_price) || 0
    readonly property bool redeemPlanValid: {
        catalogRevision
        purchaseEligibilityRevision
        return redeemSnapshotStillValid()
    }
    readonly property var redeemOptions: {
        if (!auth.isLoggedIn)
            return [{ label: Translations.t("points_placeholder"), cost: Translations.t("points_placeholder") }]
        if (rewardStorePlanReady)
            return [{ label: planOptionTitle(1, rewardStorePlan.unit_time, Translations.currentLanguage),
                      cost: formatPointCost(rewardStorePlan.unit_price) }]
        return [{ label: unavailablePlanText, cost: unavailablePlanText }]
    }

    readonly property int sectionSpacing: 16
    readonly property int rowRadius: Theme.menuItemRadius
    readonly property int rowHeight: 56
    readonly property int controlHeight: 48
    readonly property int sectionTitleSize: Theme.emphasisFontSize
    readonly property int bodySize: Theme.bodyFontSize
    readonly property int metaSize: Theme.metaFontSize

    signal loginRequested()
    signal openStoreRequested()

    function copyInviteCode() {
        if (inviteCode === "")
            return
        // The clipboard is reached through a hidden field's copy; focus goes back to where
        // it was so a keyboard user stays on the button.
        const previousFocus = Window.activeFocusItem
        clipboardProxy.text = inviteCode
        clipboardProxy.forceActiveFocus()
        clipboardProxy.selectAll()
        clipboardProxy.copy()
        clipboardProxy.deselect()
        if (previousFocus && previousFocus !== clipboardProxy)
            previousFocus.forceActiveFocus()
        inviteCopied = true
        copiedResetTimer.restart()
    }

    function isChineseLanguageCode(language) {
        const code = language || Translations.currentLanguage || ""
        return String(code).toLowerCase().startsWith("zh")
    }

    function planDurationLabel(rawUnitTime, language) {
        const unit = rawUnitTime === undefined || rawUnitTime === null ? "" : String(rawUnitTime).trim()
        if (unit === "")
            return ""
        const lower = unit.toLowerCase()
        const chinese = isChineseLanguageCode(language)
        const units = [
            { marks: ["month", "月"], zh: "月", en: "mo" },
            { marks: ["year", "年"], zh: "年", en: "yr" },
            { marks: ["week", "周"], zh: "周", en: "wk" },
            { marks: ["day", "日", "天"], zh: "天", en: "day" }
        ]
        for (const entry of units) {
            if (entry.marks.some(mark => lower.indexOf(mark) !== -1))
                return chinese ? entry.zh : entry.en
        }
        return unit
    }

    function planQuantityLabel(quantity, rawUnitTime, language) {
        const label = planDurationLabel(rawUnitTime, language)
        return isChineseLanguageCode(language) ? String(quantity) + label : String(quantity) + " " + label
    }

    function planOptionTitle(quantity, rawUnitTime, language) {
        const unit = rawUnitTime === undefined || rawUnitTime === null ? "" : String(rawUnitTime).toLowerCase()
        if ((unit.indexOf("month") !== -1 || unit.indexOf("月") !== -1) && quantity === 1)
            return Translations.t("plan_month_card")
        return planQuantityLabel(quantity, rawUnitTime, language)
    }

    // The drawer's rule: whole numbers without decimals, anything else with two.
    function formatStoreNumber(value) {
        return redeemCheckoutDrawer.formatStoreNumber(value)
    }

    function formatPointCost(value) {
        return redeemCheckoutDrawer.pointsLabel(value)
    }

    // The plan's terms as they stand in the catalogue now; a change of any of them after the
    // drawer opened makes the offer stale.
    function catalogPlanSignature(planId) {
        const count = (store.subscriptionNames || []).length
        for (let i = 0; i < count; ++i) {
            const plan = store.getSubscription(i)
            if ((Number(plan.id) || 0) === Number(planId))
                return JSON.stringify([plan.id, plan.name, plan.unit_price, plan.unit_time, plan.quantities,
                                       plan.discount, plan.traffic, plan.device_limit, plan.reset_cycle])
        }
        return ""
    }

    // Read afresh from the store, so a change handler that runs before the binding above
    // has caught up still sees the current answer.
    function redeemSnapshotStillValid() {
        const id = Number(redeemPlanSnapshot.id) || 0
        return auth.isLoggedIn && id > 0 && store.canPurchasePlan(id) && store.supportsPlanQuantity(id, 1)
               && catalogPlanSignature(id) === redeemPlanSignature
    }

    function resetRedeemSnapshot() {
        redeemPlanSnapshot = ({})
        redeemPlanSignature = ""
    }

    function validateRedeemSelection() {
        if (redeemCheckoutInProgress || !redeemPlanSnapshot.id || redeemSnapshotStillValid())
            return
        const wasOpen = redeemCheckoutDrawer.opened || redeemCheckoutDrawer.visible
        redeemCheckoutDrawer.close()
        resetRedeemSnapshot()
        if (wasOpen && active)
            showRedeemFlash(false, Translations.t("reward_redeem_failed_title"),
                            Translations.t(store.hasPurchaseEligibility ? "store_plan_unavailable"
                                                                        : "store_plan_verification_required"))
    }

    function refreshRewardStorePlan(force) {
        if (!auth.isLoggedIn)
            return
        if (force === true)
            store.refreshStoreData()
        else
            store.ensureStoreData()
    }

    function ensureRewardDataLoaded() {
        if (!auth.isLoggedIn)
            return
        if (!store.hasPurchaseEligibility)
            subscribeHandler.ensureNodesLoaded()
        if (!userInfoRequested) {
            userInfoRequested = true
            auth.refreshUserInfo()
        }
        refreshRewardStorePlan(false)
    }

    function manualRefreshRewards() {
        if (!auth.isLoggedIn || manualRefreshInProgress)
            return
        manualRefreshInProgress = true
        userInfoRequested = true
        Qt.callLater(function () {
            if (!rewardPage.manualRefreshInProgress)
                return
            auth.refreshUserInfo()
            subscribeHandler.fetchNodes()
            rewardPage.refreshRewardStorePlan(true)
        })
    }

    function showRedeemFlash(success, title, message) {
        if (success === true)
            redeemFlash.showSuccess(title, message)
        else
            redeemFlash.showError(title, message)
    }

    function redeemSelectedPlan() {
        if (redeemCheckoutInProgress || redeemCheckoutDrawer.opened || redeemCheckoutDrawer.visible)
            return
        if (!auth.isLoggedIn) {
            loginRequested()
            return
        }
        const failedTitle = Translations.t("reward_redeem_failed_title")
        if (!rewardStorePlanReady) {
            refreshRewardStorePlan(false)
            if (!store.hasPurchaseEligibility)
                subscribeHandler.ensureNodesLoaded()
            showRedeemFlash(false, failedTitle, unavailablePlanText)
            return
        }
        const planId = Number(rewardStorePlan.id) || 0
        if (!store.canPurchasePlan(planId) || !store.supportsPlanQuantity(planId, 1)) {
            showRedeemFlash(false, failedTitle, Translations.t("store_plan_unavailable"))
            return
        }
        if (rewardPointsValue < rewardStorePlanCost) {
            redeemBalanceInsufficient = true
            showRedeemFlash(false, failedTitle, Translations.t("balance_insufficient"))
            redeemBalanceResetTimer.restart()
            return
        }
        if (!store.hasBalancePaymentMethod) {
            redeemBalanceUnavailable = true
            showRedeemFlash(false, failedTitle, Translations.t("balance_payment_unavailable"))
            redeemBalanceResetTimer.restart()
            return
        }
        redeemDrawerErrorMessage = ""
        redeemPlanSnapshot = rewardStorePlan
        redeemPlanSignature = catalogPlanSignature(planId)
        redeemCheckoutDrawer.open()
    }

    function submitRedeem() {
        if (!active || redeemCheckoutInProgress)
            return
        if (!redeemSnapshotStillValid() || rewardPointsValue < redeemPlanCost || !store.hasBalancePaymentMethod) {
            validateRedeemSelection()
            return
        }
        const planId = Number(redeemPlanSnapshot.id) || 0
        redeemCheckoutInProgress = true
        // The order and its checkout answer inside this call (the store waits in a nested
        // event loop), through the handlers below.
        if (!store.createBalanceOrder(planId, 1)) {
            redeemCheckoutInProgress = false
            return
        }
        // Nothing conclusive came back (a payment link, or a checkout dropped on the way):
        // wait a little for a late answer, then give the drawer and the button back.
        if (redeemCheckoutInProgress)
            redeemSettleTimer.restart()
    }

    // Ends a redemption whose outcome the store did not report: the balance and the plan
    // time are fetched again so the page shows what really happened.
    function finishUnconfirmedRedeem() {
        if (!redeemCheckoutInProgress)
            return
        redeemSettleTimer.stop()
        redeemCheckoutInProgress = false
        redeemDrawerErrorMessage = ""
        redeemCheckoutDrawer.close()
        showRedeemFlash(false, Translations.t("reward_redeem_unconfirmed_title"),
                        Translations.t("reward_redeem_unconfirmed_message"))
        auth.refreshUserInfo()
        subscribeHandler.fetchNodes()
    }

    function handleStoreFailure(error) {
        manualRefreshInProgress = false
        const key = Translations.errorKey(error)
        const drawerShown = redeemCheckoutDrawer.opened || redeemCheckoutDrawer.visible
        if (key === "error_timeout" || key === "error_connection") {
            endRedeem()
            redeemCheckoutDrawer.close()
            if (active)
                showRedeemFlash(false, Translations.t("error_connection_restart_title"),
                                Translations.t("error_connection_restart_message"))
            return
        }
        if (!redeemCheckoutInProgress && !drawerShown)
            return
        if (key === "error_auth_expired") {
            endRedeem()
            redeemCheckoutDrawer.close()
            showRedeemFlash(false, Translations.t("error_auth_expired_title"), Translations.t("error_auth_expired"))
            return
        }
        redeemSettleTimer.stop()
        redeemCheckoutInProgress = false
        const text = Translations.translateError(error)
        redeemDrawerErrorMessage = text
        showRedeemFlash(false, Translations.t("reward_redeem_failed_title"), text)
    }

    function endRedeem() {
        redeemSettleTimer.stop()
        redeemCheckoutInProgress = false
        redeemDrawerErrorMessage = ""
    }

    onActiveChanged: {
        if (active)
            ensureRewardDataLoaded()
        else
            redeemCheckoutDrawer.close()
    }
    onPurchaseEligibilityRevisionChanged: {
        if (rewardPageReady)
            validateRedeemSelection()
    }
    Component.onCompleted: {
        rewardPageReady = true
        if (active)
            ensureRewardDataLoaded()
    }

    Connections {
        target: auth
        function onLoginSucceeded() { rewardPage.sessionStarted() }
        function onSessionRestored() { rewardPage.sessionStarted() }
        function onIsLoggedInChanged() {
            if (auth.isLoggedIn)
                return
            redeemCheckoutDrawer.close()
            rewardPage.resetRedeemSnapshot()
            redeemSettleTimer.stop()
            rewardPage.redeemCheckoutInProgress = false
            rewardPage.manualRefreshInProgress = false
            rewardPage.userInfoRequested = false
        }
    }

    function sessionStarted() {
        manualRefreshInProgress = false
        userInfoRequested = false
        if (active)
            ensureRewardDataLoaded()
    }

    Connections {
        target: store
        function onSubscriptionsChanged() {
            rewardPage.catalogRevision += 1
            rewardPage.manualRefreshInProgress = false
            rewardPage.validateRedeemSelection()
        }
        function onPaymentMethodsChanged() { rewardPage.manualRefreshInProgress = false }
        function onOperationFailed(error) { rewardPage.handleStoreFailure(error) }
        function onOrderCreated(orderNo) {
            if (rewardPage.redeemCheckoutInProgress)
                store.checkoutOrder(orderNo)
        }
        function onBalanceCheckoutCompleted(orderNo) {
            if (!rewardPage.redeemCheckoutInProgress)
                return
            rewardPage.endRedeem()
            redeemCheckoutDrawer.close()
            rewardPage.showRedeemFlash(true, Translations.t("reward_redeem_success_title"),
                                       Translations.t("reward_redeem_success_message"))
            auth.refreshUserInfo()
            subscribeHandler.fetchNodes()
        }
        // A points order is paid from the balance; one that asks for a payment link instead
        // did not go through here, and the page does not open links for it.
        function onCheckoutReady(checkoutUrl, checkoutType, payUrl, qrCode, urlScheme) {
            rewardPage.finishUnconfirmedRedeem()
        }
    }

    Timer {
        id: copiedResetTimer
        objectName: "copiedResetTimer"
        interval: 1600
        repeat: false
        onTriggered: rewardPage.inviteCopied = false
    }
    Timer {
        id: redeemBalanceResetTimer
        objectName: "redeemBalanceResetTimer"
        interval: 1600
        repeat: false
        onTriggered: {
            rewardPage.redeemBalanceInsufficient = false
            rewardPage.redeemBalanceUnavailable = false
        }
    }
    Timer {
        id: redeemSettleTimer
        objectName: "redeemSettleTimer"
        interval: 4000
        repeat: false
        onTriggered: rewardPage.finishUnconfirmedRedeem()
    }

    Item {
        id: rewardScrollHost
        objectName: "rewardScrollHost"
        anchors.fill: parent
        clip: true

        Flickable {
            id: rewardScroll
            objectName: "rewardScroll"
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: rewardContent.implicitHeight
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: rewardContent
                objectName: "rewardContent"
                width: rewardScroll.width
                spacing: rewardPage.sectionSpacing

                RewardInviteSection {
                    Layout.fillWidth: true
                    inviteCode: rewardPage.inviteCode
                    copied: rewardPage.inviteCopied
                    controlHeight: rewardPage.controlHeight
                    onCopyRequested: rewardPage.copyInviteCode()
                    onLoginRequested: rewardPage.loginRequested()
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Theme.dividerColor
                }

                RewardPointsSection {
                    Layout.fillWidth: true
                    pointsText: Number(rewardPage.rewardPointsValue || 0).toFixed(2)
                    options: rewardPage.redeemOptions
                    balanceUnavailable: rewardPage.redeemBalanceUnavailable
                    balanceInsufficient: rewardPage.redeemBalanceInsufficient
                    planReady: rewardPage.rewardStorePlanReady
                    rowHeight: rewardPage.rowHeight
                    controlHeight: rewardPage.controlHeight
                    onRedeemRequested: rewardPage.redeemSelectedPlan()
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Theme.dividerColor
                }

                RewardHelpSection {
                    Layout.fillWidth: true
                }

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 8
                }
            }
        }
    }

    KeepFocusVisible {
        flickable: rewardScroll
    }

    PullToRefresh {
        id: rewardPullToRefresh
        objectName: "rewardPullToRefresh"
        anchors.fill: rewardScrollHost
        z: 70
        targetFlickable: rewardScroll
        enabled: rewardPage.active && auth.isLoggedIn && !redeemCheckoutDrawer.visible
                 && !rewardPage.redeemCheckoutInProgress
        refreshing: rewardPage.manualRefreshInProgress && (store.isLoading || auth.isLoading)
        onRefreshRequested: rewardPage.manualRefreshRewards()
    }

    PageLoadingOverlay {
        objectName: "rewardLoadingOverlay"
        active: rewardPage.manualRefreshInProgress
    }

    FlashMessage {
        id: redeemFlash
        objectName: "redeemFlash"
        anchors.horizontalCenter: parent.horizontalCenter
        z: 80
    }

    TextEdit {
        id: clipboardProxy
        objectName: "clipboardProxy"
        width: 1
        height: 1
        opacity: 0
        readOnly: true
        activeFocusOnTab: false
        Accessible.ignored: true
    }

    PlanCheckoutDrawer {
        id: redeemCheckoutDrawer
        objectName: "redeemCheckoutDrawer"
        readonly property bool hasSnapshot: (Number(rewardPage.redeemPlanSnapshot.id) || 0) > 0
        pointsMode: true
        planTitle: hasSnapshot
                   ? (rewardPage.redeemPlanSnapshot.name || "") + " · "
                     + rewardPage.planOptionTitle(1, rewardPage.redeemPlanSnapshot.unit_time, Translations.currentLanguage)
                   : Translations.t("loading")
        planSubtitle: hasSnapshot ? rewardPage.formatPointCost(rewardPage.redeemPlanCost) : Translations.t("loading")
        actionInProgress: rewardPage.redeemCheckoutInProgress
        errorMessage: rewardPage.redeemDrawerErrorMessage
        pointsBalance: rewardPage.rewardPointsValue
        pointsCost: rewardPage.redeemPlanCost
        canSubmit: rewardPage.redeemPlanValid && rewardPage.rewardPointsValue >= rewardPage.redeemPlanCost
                   && store.hasBalancePaymentMethod
        actionText: Translations.t("redeem")
        interactiveEnabled: rewardPage.active
        onOpened: rewardPage.redeemDrawerErrorMessage = ""
        onErrorClearRequested: rewardPage.redeemDrawerErrorMessage = ""
        onSubmitRequested: rewardPage.submitRedeem()
    }
}
