#pragma once

#include "subscribeTestSupport.h"
#include "zezova/storeHandler.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

// What the store tests share: the store's paths, catalogue and reply builders, the sample
// scenario's answers, a clock the tests move, and a signed-in account with its store.
namespace StoreTestSupport {

inline const QString siteConfigPath = QStringLiteral("/v1/common/site/config");
inline const QString paymentMethodPath = QStringLiteral("/v1/public/portal/payment-method");
inline const QString catalogPath = QStringLiteral("/v1/public/subscribe/list");
inline const QString quotePath = QStringLiteral("/v1/public/order/pre");
inline const QString purchasePath = QStringLiteral("/v1/public/order/purchase");
inline const QString renewalPath = QStringLiteral("/v1/public/order/renewal");
inline const QString resetPath = QStringLiteral("/v1/public/order/reset");
inline const QString checkoutPath = QStringLiteral("/v1/public/portal/order/checkout");
inline const QString orderDetailPath = QStringLiteral("/v1/public/order/detail");
inline const QString catalogTag = QStringLiteral("[Store][Catalog]: ");

// The routes of tests/fixtures/devpanel/sample.json.
QJsonObject sampleRoutes();
// {"code": 200, "msg": "success", "data": data}
QJsonObject success(const QJsonValue &data);
// One catalogue plan that passes the catalogue check.
QJsonObject plan(int id, const QString &name, qint64 unitPrice = 1500, bool show = true, bool sell = true,
                 const QJsonArray &discount = {});
// A catalogue reply; total -1 means the number of plans.
QJsonObject catalogReply(const QJsonArray &plans, int total = -1);
// A user-subscription list with one paid subscription of planId (expiry in seconds; 0: none).
QJsonObject heldPlanReply(qint64 subscriptionId, int planId, qint64 expire = 0);
// An empty user-subscription list.
QJsonObject noSubscriptionsReply();

class StoreFixture : public SubscribeTestSupport::Fixture
{
public:
    std::unique_ptr<StoreHandler> store;
    // The wall clock and the monotonic clock the store and the network layer read.
    qint64 wallNow = 0;
    qint64 monotonicNow = 0;

    // Fresh settings, secrets, clocks, the sample's answers and handlers.
    void resetStore();
    void releaseStore();
    void advance(qint64 ms);
    void newStore();
    // The store's requests since the log had `from` entries, as "METHOD path[?query]" (the
    // configuration document and the account's own requests left out).
    QStringList storeRequests(qsizetype from) const;
    // Signs in and fetches the subscriptions, which gives the store its eligibility snapshot.
    bool signInWithSnapshot(const QJsonObject &subscriptions);
    bool signInWithSnapshot();
    // A forced or plain load, waited for; false when it did not end with storeDataChanged.
    bool load(bool force = true);
};

// The frame of a store suite: the isolated profile, one panel for the run, a fresh store for each
// test function.
class StoreTestCase : public QObject, public StoreFixture
{
    Q_OBJECT
    QUMO_TEST_INIT_MAIN

private slots:
    void initTestCase() { QVERIFY(startPanel()); }
    void init() { resetStore(); }
    void cleanup() { releaseStore(); }
};

} // namespace StoreTestSupport
