#include "storeTestSupport.h"

#include "network/elapsedClock.h"
#include "network/networkSeams.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace AuthTestSupport;
using namespace SubscribeTestSupport;

namespace StoreTestSupport {

QJsonObject sampleRoutes()
{
    QFile file(qEnvironmentVariable("QUMO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/devpanel/sample.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("routes")).toObject();
}

QJsonObject success(const QJsonValue &data)
{
    return QJsonObject{{"code", 200}, {"msg", "success"}, {"data", data}};
}

QJsonObject plan(int id, const QString &name, qint64 unitPrice, bool show, bool sell, const QJsonArray &discount)
{
    return QJsonObject{{"id", id},          {"name", name},          {"description", name + " plan"},
                       {"unit_price", unitPrice}, {"unit_time", "Month"}, {"discount", discount},
                       {"replacement", 0},  {"traffic", 1073741824}, {"device_limit", 3},
                       {"show", show},      {"sell", sell},          {"updated_at", 1767225600}};
}

QJsonObject catalogReply(const QJsonArray &plans, int total)
{
    return success(QJsonObject{{"list", plans}, {"total", total < 0 ? plans.size() : total}});
}

QJsonObject heldPlanReply(qint64 subscriptionId, int planId, qint64 expire)
{
    const QJsonObject subscription{
        {"id", subscriptionId},
        {"order_id", 1},
        {"subscribe_id", planId},
        {"subscribe", QJsonObject{{"id", planId}, {"name", "VIP Monthly"}}},
        {"expire_time", expire},
        {"status", 1},
        {"token", QStringLiteral("tok-%1").arg(subscriptionId)}};
    return success(QJsonObject{{"list", QJsonArray{subscription}}});
}

QJsonObject noSubscriptionsReply()
{
    return success(QJsonObject{{"list", QJsonArray{}}});
}

void StoreFixture::resetStore()
{
    store.reset();
    wallNow = QDateTime::currentMSecsSinceEpoch();
    monotonicNow = 1000000000;
    NetworkSeams::setClock([this] { return wallNow; });
    ElapsedClock::setSource([this] { return monotonicNow; });
    reset();
    const QJsonObject sample = sampleRoutes();
    for (auto it = sample.begin(); it != sample.end(); ++it)
        routes.insert(it.key(), it.value());
    setRoutes(*panel, routes);
    newStore();
}

void StoreFixture::newStore()
{
    store.reset();
    store = std::make_unique<StoreHandler>(*auth, *handler);
}

void StoreFixture::releaseStore()
{
    store.reset();
    release();
    NetworkSeams::setClock({});
    ElapsedClock::setSource({});
}

void StoreFixture::advance(qint64 ms)
{
    wallNow += ms;
    monotonicNow += ms;
}

QStringList StoreFixture::storeRequests(qsizetype from) const
{
    static const QStringList skipped{"/qumo.json", loginPath, userInfoPath, configPath};
    QStringList out;
    const QList<QJsonObject> log = panel->requestLog();
    for (qsizetype i = from; i < log.size(); ++i) {
        const QJsonObject &entry = log.at(i);
        const QString path = entry.value("path").toString();
        if (skipped.contains(path))
            continue;
        const QString query = entry.value("query").toString();
        out << entry.value("method").toString() + ' ' + path + (query.isEmpty() ? QString() : '?' + query);
    }
    return out;
}

bool StoreFixture::signInWithSnapshot(const QJsonObject &subscriptions)
{
    route("GET " + listPath, json(subscriptions));
    return signInWithSnapshot();
}

bool StoreFixture::signInWithSnapshot()
{
    if (!signIn())
        return false;
    QSignalSpy snapshot(handler.get(), &SubscribeHandler::connectionValidationSnapshotUpdated);
    if (!handler->fetchNodes())
        return false;
    return (!snapshot.isEmpty() || snapshot.wait(10000)) && store->hasPurchaseEligibility();
}

bool StoreFixture::load(bool force)
{
    QSignalSpy done(store.get(), &StoreHandler::storeDataChanged);
    if (!(force ? store->refreshStoreData() : store->ensureStoreData()))
        return false;
    return !done.isEmpty() || done.wait(10000);
}

} // namespace StoreTestSupport
