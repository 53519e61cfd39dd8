// StoreHandler's plan list and purchase eligibility: the list the store shows, rebuilt from the
// catalogue and the eligibility snapshot through the plan rules, the timer that reopens the store
// when a held plan expires, and the reset when the session changes.

#include "zezova/storeHandler.h"

#include "zezova/authHandler.h"
#include "zezova/storePlans.h"
#include "zezova/subscribeHandler.h"

// ---- The plan list and purchase eligibility --------------------------------------------------

QStringList StoreHandler::subscriptionNames() const
{
    return StorePlans::planNames(purchasablePlanRecords);
}

bool StoreHandler::hasActivePaidSubscription() const
{
    return isSnapshotCurrent() && StorePlans::hasActivePaidSubscription(subscriptionSnapshot, now());
}

QVariantMap StoreHandler::getSubscription(int index) const
{
    if (index < 0 || index >= purchasablePlanMaps.size())
        return {};
    return purchasablePlanMaps.at(index).toMap();
}

QVariantList StoreHandler::purchasablePlans() const
{
    if (!isSnapshotCurrent())
        return {};
    return StorePlans::purchasablePlans(purchasablePlanRecords, subscriptionSnapshot, now());
}

bool StoreHandler::canPurchasePlan(int id) const
{
    return isSnapshotCurrent() && StorePlans::canPurchasePlan(purchasablePlanRecords, subscriptionSnapshot, id, now());
}

bool StoreHandler::supportsPlanQuantity(int id, int quantity) const
{
    return isSnapshotCurrent()
        && StorePlans::supportsPlanQuantity(purchasablePlanRecords, subscriptionSnapshot, id, quantity, now());
}

bool StoreHandler::rebuildPurchasablePlans()
{
    std::vector<API::SubscribeItem> records =
        isSnapshotCurrent()
            ? StorePlans::mergeStorePlans(catalogPlans, subscriptionSnapshot, now(), snapshotNewerThanCatalog)
            : catalogPlans;
    QVariantList maps = StorePlans::planMaps(records);
    purchasablePlanRecords = std::move(records);
    if (maps == purchasablePlanMaps)
        return false;
    purchasablePlanMaps = std::move(maps);
    return true;
}

void StoreHandler::updatePurchaseEligibility(bool force)
{
    const bool changed = rebuildPurchasablePlans();
    eligibilityTimer.stop();
    if (isSnapshotCurrent()) {
        // The earliest expiry ahead moves a plan out of the renewal-only set without a new fetch.
        if (const std::optional<int> interval = StorePlans::eligibilityTimerInterval(subscriptionSnapshot, now()))
            eligibilityTimer.start(*interval);
    }
    const int revision = ++m_purchaseEligibilityRevision;
    const quint64 session = auth.sessionGeneration();
    emit purchaseEligibilityChanged();
    if ((changed || force) && m_purchaseEligibilityRevision == revision && auth.sessionGeneration() == session)
        emit subscriptionsChanged();
}

void StoreHandler::takeSubscriptionSnapshot(const std::vector<API::UserSubscribeItem> &list)
{
    subscriptionSnapshot = list;
    snapshotNewerThanCatalog = true;
    hasSubscriptionSnapshot = true;
    snapshotSessionGeneration = auth.sessionGeneration();
    updatePurchaseEligibility(false);
}

void StoreHandler::handleConnectionValidationSnapshotUpdated()
{
    if (auth.isLoggedIn() && subscribe.hasConnectionValidationSnapshot()) {
        takeSubscriptionSnapshot(subscribe.connectionValidationSnapshot());
        return;
    }
    hasSubscriptionSnapshot = false;
    subscriptionSnapshot.clear();
    updatePurchaseEligibility(false);
}

void StoreHandler::resetSessionState()
{
    const bool heldQuote = currentQuote.amount != 0 || currentQuote.price != 0 || currentQuote.coupon_discount != 0;
    const bool wasLoading = m_isLoading;
    const bool heldPaymentMethods = !paymentMethods.empty();

    const int generation = ++loadGeneration;
    const quint64 session = auth.sessionGeneration();

    m_isLoading = false;
    loadInFlight = false;
    catalogFetchedAt = 0;
    paymentMethodsFetchedAt = 0;
    catalogOwner = QString();
    paymentMethodsOwner = QString();
    catalogPlans.clear();
    snapshotNewerThanCatalog = false;
    purchasablePlanRecords.clear();
    purchasablePlanMaps.clear();
    paymentMethods.clear();
    paymentMethodIds.clear();
    balancePaymentMethodId = 0;
    currentQuote = API::PreOrderResponse::Data();
    hasSubscriptionSnapshot = false;
    subscriptionSnapshot.clear();
    eligibilityTimer.stop();
    orderStatusInFlight = false;
    polledOrderNo = QString();

    // A nested reset during one of the signals ends the sequence; a new session silences each.
    const auto stillThisReset = [this, generation] { return loadGeneration == generation; };
    const auto sameSession = [this, session] { return auth.sessionGeneration() == session; };
    if (heldPaymentMethods && stillThisReset() && sameSession())
        emit paymentMethodsChanged();
    if (heldQuote && stillThisReset() && sameSession())
        emit preOrderChanged();
    if (wasLoading && stillThisReset() && sameSession())
        emit isLoadingChanged();
    if (!stillThisReset())
        return;
    if (sameSession())
        updatePurchaseEligibility(true);
    if (stillThisReset() && sameSession())
        emit storeDataChanged();
}

QVariantMap StoreHandler::planSnapshot(int planId) const
{
    for (const API::SubscribeItem &plan : purchasablePlanRecords) {
        if (plan.id != planId)
            continue;
        QVariantMap map = StorePlans::planToVariantMap(plan);
        map.remove(QStringLiteral("name"));
        map.remove(QStringLiteral("description"));
        map.remove(QStringLiteral("show"));
        return map;
    }
    return {};
}
