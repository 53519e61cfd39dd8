#pragma once

#include "api/subscribeItem.h"
#include "api/userSubscribeItem.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

class AuthHandler;

// What the store may sell to the signed-in account: the account's subscriptions as last seen (the
// snapshot), the plan list the store shows, rebuilt from the catalogue and the snapshot through
// the plan rules, and the timer that reopens the store when a held plan expires. A snapshot counts
// only for the session it was taken in.
class PurchaseEligibility : public QObject
{
    Q_OBJECT

public:
    // catalogue is the store's plan catalogue; it outlives this object.
    PurchaseEligibility(AuthHandler &auth, const std::vector<API::SubscribeItem> &catalogue,
                        QObject *parent = nullptr);

    int revision() const { return m_revision; }
    // Whether the snapshot belongs to the session now.
    bool snapshotCurrent() const;
    const std::vector<API::UserSubscribeItem> &snapshot() const { return m_snapshot; }

    QStringList planNames() const;
    bool hasActivePaidSubscription() const;
    QVariantMap planAt(int index) const;
    QVariantList purchasablePlans() const;
    bool canPurchasePlan(int id) const;
    bool supportsPlanQuantity(int id, int quantity) const;
    // The plan as shown now, without its texts: what a purchase must still find after a wait.
    QVariantMap planSnapshot(int planId) const;

    // Rebuilds the plan list and announces the new revision; the plan list is announced too when
    // it changed or force is set.
    void update(bool force);
    void takeSnapshot(const std::vector<API::UserSubscribeItem> &list);
    // The snapshot is gone (signed out, or the subscription holder has none).
    void dropSnapshot();
    // The catalogue was replaced: it is newer than the snapshot now.
    void catalogueReplaced() { m_snapshotNewerThanCatalogue = false; }
    // Everything of the session is forgotten, unannounced.
    void clear();

signals:
    void changed();
    void plansChanged();

private:
    bool rebuild();

    AuthHandler &m_auth;
    const std::vector<API::SubscribeItem> &m_catalogue;
    bool m_snapshotNewerThanCatalogue = false;
    std::vector<API::SubscribeItem> m_planRecords;
    QVariantList m_planMaps;
    bool m_hasSnapshot = false;
    quint64 m_snapshotSession = 0;
    int m_revision = 0;
    std::vector<API::UserSubscribeItem> m_snapshot;
    QTimer m_timer;
};
