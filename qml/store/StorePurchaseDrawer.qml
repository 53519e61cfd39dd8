import QtQuick
import appclient

// The checkout drawer as the store page shows it: a plan (or the traffic reset) bought with
// money, its title, price breakdown and submit state taken from the page's state (`page`).
PlanCheckoutDrawer {

    property Item page: null

    pointsMode: false
    couponEnabled: !page.resetTrafficMode
    appliedCoupon: page.resetTrafficMode ? "" : page.appliedCoupon
    planTitle: {
        if (page.resetTrafficMode)
            return Translations.t("reset_traffic_title")
        const label = page.selectedPlanOption.label ? page.selectedPlanOption.label : ""
        return label !== "" ? page.localizedPlanName(page.selectedSubscription.name) + " · " + label
                            : Translations.t("purchase")
    }
    planSubtitle: page.formatPrice(page.selectedPlanPrice)
    selectedPaymentIndex: page.selectedPaymentIndex
    previewLoading: page.previewLoading
    actionInProgress: page.purchaseInProgress
    errorMessage: page.drawerErrorMessage
    currencySymbol: page.displayCurrencySymbol
    displayedOriginalPrice: page.displayedOriginalPrice
    displayedDiscount: page.displayedDiscount
    displayedAmount: page.displayedAmount
    hasBreakdownRows: page.hasBreakdownRows
    interactiveEnabled: page.active
    canSubmit: page.selectedPaymentIndex >= 0 && !page.paymentLinkCooldownActive
               && !page.previewLoading && !page.couponApplyInProgress
               && (page.resetTrafficMode ? page.canResetCurrentTraffic
                                         : page.checkoutSelectionValid && page.checkoutPreviewValid)
    actionText: page.paymentLinkCooldownActive
                ? Translations.t("payment_link_cooldown").arg(page.paymentLinkCooldownSecondsRemaining)
                : Translations.t("purchase")
}
