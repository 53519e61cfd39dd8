#include "zezova/purchaseEligibility.h"

#include "zezova/authHandler.h"
#include "zezova/storeFreshness.h"
#include "zezova/storePlans.h"

using StoreFreshness::now;

PurchaseEligibility::PurchaseEligibility(AuthHandler &auth, const std::vector<API::SubscribeItem> &catalogue,
                                         QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_catalogue(catalogue)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { update(false); });
}

bool PurchaseEligibility::snapshotCurrent() const
{
    return m_hasSnapshot && m_auth.isLoggedIn() && m_snapshotSession == m_auth.sessionGeneration();
}

QStringList PurchaseEligibility::planNames() const
{
    return StorePlans::planNames(m_planRecords);
}

bool PurchaseEligibility::hasActivePaidSubscription() const
{
    return snapshotCurrent() && StorePlans::hasActivePaidSubscription(m_snapshot, now());
}

QVariantMap PurchaseEligibility::planAt(int index) const
{
    if (index < 0 || index >= m_planMaps.size())
        return {};
    return m_planMaps.at(index).toMap();
}

QVariantList PurchaseEligibility::purchasablePlans() const
{
    if (!snapshotCurrent())
        return {};
    return StorePlans::purchasablePlans(m_planRecords, m_snapshot, now());
}

bool PurchaseEligibility::canPurchasePlan(int id) const
{
    return snapshotCurrent() && StorePlans::canPurchasePlan(m_planRecords, m_snapshot, id, now());
}

bool PurchaseEligibility::supportsPlanQuantity(int id, int quantity) const
{
    return snapshotCurrent() && StorePlans::supportsPlanQuantity(m_planRecords, m_snapshot, id, quantity, now());
}

QVariantMap PurchaseEligibility::planSnapshot(int planId) const
{
    for (const API::SubscribeItem &plan : m_planRecords) {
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

bool PurchaseEligibility::rebuild()
{
    std::vector<API::SubscribeItem> records =
        snapshotCurrent() ? StorePlans::mergeStorePlans(m_catalogue, m_snapshot, now(), m_snapshotNewerThanCatalogue)
                          : m_catalogue;
    QVariantList maps = StorePlans::planMaps(records);
    m_planRecords = std::move(records);
    if (maps == m_planMaps)
        return false;
    m_planMaps = std::move(maps);
    return true;
}

void PurchaseEligibility::update(bool force)
{
    const bool plansDiffer = rebuild();
    m_timer.stop();
    if (snapshotCurrent()) {
        // The earliest expiry ahead moves a plan out of the renewal-only set without a new fetch.
        if (const std::optional<int> interval = StorePlans::eligibilityTimerInterval(m_snapshot, now()))
            m_timer.start(*interval);
    }
    const int revision = ++m_revision;
    const quint64 session = m_auth.sessionGeneration();
    emit changed();
    if ((plansDiffer || force) && m_revision == revision && m_auth.sessionGeneration() == session)
        emit plansChanged();
}

void PurchaseEligibility::takeSnapshot(const std::vector<API::UserSubscribeItem> &list)
{
    m_snapshot = list;
    m_snapshotNewerThanCatalogue = true;
    m_hasSnapshot = true;
    m_snapshotSession = m_auth.sessionGeneration();
    update(false);
}

void PurchaseEligibility::dropSnapshot()
{
    m_hasSnapshot = false;
    m_snapshot.clear();
    update(false);
}

void PurchaseEligibility::clear()
{
    m_snapshotNewerThanCatalogue = false;
    m_planRecords.clear();
    m_planMaps.clear();
    m_hasSnapshot = false;
    m_snapshot.clear();
    m_timer.stop();
}
