#include "network/apiClient.h"

#include "logger/logger.h"
#include "network/elapsedClock.h"
#include "network/endpointPool.h"
#include "network/networkHandler.h"
#include "network/remoteConfig.h"
#include "network/reportedText.h"

#include <QEventLoop>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

namespace {

// Attempts are never started after this much time since the first one.
constexpr qint64 callBudgetMs = 19999;
constexpr int probeAttemptTimeoutMs = 10000;

struct Call
{
    EndpointPool *pool = nullptr;
    std::function<NetworkRequest(const QString &)> makeRequest;
    std::function<bool(const NetworkResult &)> accept;
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void(const NetworkResult &)> callback;
    std::function<bool()> isWanted;
    QStringList candidates;
    ElapsedClock callTimer;
    int round = 0;
    int index = 0;
    int routeRetries = 0;

    bool wanted() const { return (!hasContext || !context.isNull()) && (!isWanted || isWanted()); }

    void deliver(const NetworkResult &result) const
    {
        if (wanted() && callback)
            callback(result);
    }
};

using CallPtr = std::shared_ptr<Call>;

struct ProbeWaiter
{
    std::function<bool()> isWanted;
    std::function<void()> done;
};

struct Probe
{
    QList<ProbeWaiter> waiters;
    qsizetype pending = 0;
    bool resolved = false;

    bool anyWaiterWanted() const
    {
        for (const ProbeWaiter &waiter : waiters) {
            if (waiter.isWanted())
                return true;
        }
        return false;
    }
};

using ProbePtr = std::shared_ptr<Probe>;

QHash<EndpointPool *, ProbePtr> &probeRegistry()
{
    static QHash<EndpointPool *, ProbePtr> registry;
    return registry;
}

bool isGatewayStatus(int status)
{
    return status == 502 || status == 503 || status == 504;
}

} // namespace

bool endpointResponded(const NetworkResult &result)
{
    return result.ok() || (result.httpStatus > 0 && !isGatewayStatus(result.httpStatus));
}

namespace {

bool isRetrySafe(const QByteArray &method, const NetworkResult &result)
{
    return method == "GET" || method == "PUT" || !result.requestSent;
}

bool isRouteChanged(const NetworkResult &result)
{
    return result.error && result.error->terminationReason() == QLatin1String("route_changed");
}

void logLine(const QJsonObject &fields)
{
    Logger() << "[Network][ApiClient]: " << QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

void logAttempt(const QString &event, const Call &call, const QString &endpoint, const NetworkResult &result)
{
    logLine({
        {QStringLiteral("event"), event},
        {QStringLiteral("requestId"), result.requestId},
        {QStringLiteral("endpoint"), endpoint},
        {QStringLiteral("round"), call.round + 1},
        {QStringLiteral("httpStatus"), result.httpStatus},
        {QStringLiteral("qtErrorCode"), result.error ? result.error->qtErrorCode() : 0},
        {QStringLiteral("termination"), result.error ? result.error->terminationReason() : QString()},
        {QStringLiteral("requestSent"), result.requestSent},
        {QStringLiteral("elapsedMs"), call.callTimer.elapsed()},
    });
}

void attempt(const CallPtr &call);

void onAttemptResult(const CallPtr &call, const QString &endpoint, const QByteArray &method,
                     const NetworkResult &result)
{
    if (!call->wanted()) {
        logAttempt(QStringLiteral("api_request_superseded"), *call, endpoint, result);
        return;
    }
    const bool withinBudget = call->callTimer.elapsed() <= callBudgetMs;
    if (isRouteChanged(result)) {
        if (isRetrySafe(method, result) && call->routeRetries == 0 && withinBudget) {
            call->routeRetries = 1;
            logAttempt(QStringLiteral("api_route_retry"), *call, endpoint, result);
            attempt(call);
        } else {
            logAttempt(QStringLiteral("api_request_cancelled"), *call, endpoint, result);
            call->deliver(result);
        }
        return;
    }
    if (call->accept(result)) {
        call->pool->recordSuccess(endpoint);
        call->deliver(result);
        return;
    }
    call->pool->recordFailure(endpoint);
    if (isRetrySafe(method, result) && withinBudget && call->index + 1 < call->candidates.size()) {
        logAttempt(QStringLiteral("api_failover"), *call, endpoint, result);
        ++call->index;
        attempt(call);
        return;
    }
    logAttempt(QStringLiteral("api_request_failed"), *call, endpoint, result);
    call->deliver(result);
}

void attempt(const CallPtr &call)
{
    if (!call->wanted())
        return;
    const QString endpoint = call->candidates.at(call->index);
    const NetworkRequest request = call->makeRequest(endpoint);
    QObject *context = call->hasContext ? call->context.data() : nullptr;
    NetworkHandler::instance().send(request, context, [call, endpoint, method = request.method()](const NetworkResult &r) {
        onAttemptResult(call, endpoint, method, r);
    });
}

void startAttempts(const CallPtr &call)
{
    if (!call->wanted())
        return;
    call->candidates = call->pool->rankedEndpoints();
    if (!call->candidates.isEmpty()) {
        call->callTimer.start();
        attempt(call);
        return;
    }
    NetworkResult result;
    result.error = NetworkError(99, QUMO_REPORTED_TEXT("No endpoints configured"), 0);
    call->deliver(result);
}

void resolveProbe(EndpointPool &pool, const ProbePtr &probe, const QString &winner)
{
    probe->resolved = true;
    auto &registry = probeRegistry();
    if (registry.value(&pool) == probe)
        registry.remove(&pool);
    logLine({{QStringLiteral("event"), QStringLiteral("api_probe")}, {QStringLiteral("pinned"), winner}});
    const QList<ProbeWaiter> waiters = std::exchange(probe->waiters, {});
    for (const ProbeWaiter &waiter : waiters) {
        if (waiter.isWanted())
            waiter.done();
    }
}

void onProbeResult(EndpointPool &pool, const ProbePtr &probe, const QString &endpoint, const NetworkResult &result)
{
    --probe->pending;
    if (probe->resolved)
        return;
    if (!probe->anyWaiterWanted()) {
        resolveProbe(pool, probe, QString());
        return;
    }
    if (!isRouteChanged(result)) {
        if (endpointResponded(result)) {
            pool.recordSuccess(endpoint);
            resolveProbe(pool, probe, endpoint);
            return;
        }
        pool.recordFailure(endpoint);
    }
    if (!probe->resolved && probe->pending == 0)
        resolveProbe(pool, probe, QString());
}

void probe(EndpointPool &pool, const std::function<NetworkRequest(const QString &)> &makeRequest,
           std::function<bool()> isWanted, std::function<void()> done)
{
    auto &registry = probeRegistry();
    if (const ProbePtr running = registry.value(&pool)) {
        if (running->anyWaiterWanted()) {
            running->waiters.append({std::move(isWanted), std::move(done)});
            return;
        }
        // Nobody waits for it any longer; its answers still in flight are ignored.
        running->resolved = true;
        running->waiters.clear();
        registry.remove(&pool);
    }
    auto fresh = std::make_shared<Probe>();
    fresh->waiters.append({std::move(isWanted), std::move(done)});
    registry.insert(&pool, fresh);

    const QStringList endpoints = pool.rankedEndpoints();
    fresh->pending = endpoints.size();
    EndpointPool *poolPtr = &pool;
    for (const QString &endpoint : endpoints) {
        NetworkRequest request = NetworkRequest::get(makeRequest(endpoint).url());
        request.setAttemptTimeout(probeAttemptTimeoutMs);
        NetworkHandler::instance().send(request, nullptr, [poolPtr, fresh, endpoint](const NetworkResult &r) {
            onProbeResult(*poolPtr, fresh, endpoint, r);
        });
    }
}

void begin(const CallPtr &call)
{
    if (!call->wanted())
        return;
    if (call->pool->endpoints().size() > 1 && !call->pool->hasUsablePreferred()) {
        probe(
            *call->pool, call->makeRequest, [call] { return call->wanted(); }, [call] { startAttempts(call); });
        return;
    }
    startAttempts(call);
}

} // namespace

void ApiClient::sendWithFailover(EndpointPool &pool, std::function<NetworkRequest(const QString &)> makeRequest,
                                 std::function<bool(const NetworkResult &)> accept, QObject *context,
                                 std::function<void(const NetworkResult &)> callback, std::function<bool()> isWanted)
{
    auto call = std::make_shared<Call>();
    call->pool = &pool;
    call->makeRequest = std::move(makeRequest);
    call->accept = std::move(accept);
    call->context = context;
    call->hasContext = context != nullptr;
    call->callback = std::move(callback);
    call->isWanted = std::move(isWanted);
    if (!call->wanted())
        return;
    if (pool.endpoints().isEmpty()) {
        RemoteConfig::instance().whenReady(context, [call] { begin(call); });
        return;
    }
    begin(call);
}

void ApiClient::send(const NetworkRequest &request, QObject *context,
                     std::function<void(const NetworkResult &)> callback, std::function<bool()> isWanted)
{
    EndpointPool &pool = RemoteConfig::instance().apiDomainPool();
    sendWithFailover(
        pool, [request](const QString &endpoint) { return NetworkRequest(request).setEndpoint(endpoint); },
        endpointResponded, context,
        [&pool, callback = std::move(callback)](const NetworkResult &result) {
            if (!isRouteChanged(result) && result.error
                && (isGatewayStatus(result.httpStatus) || result.httpStatus <= 0) && pool.allFailed())
                RemoteConfig::instance().refreshIfStale();
            if (callback)
                callback(result);
        },
        std::move(isWanted));
}

NetworkResult ApiClient::sendBlocking(const NetworkRequest &request)
{
    QEventLoop loop;
    std::optional<NetworkResult> result;
    send(request, &loop, [&result, &loop](const NetworkResult &r) {
        result = r;
        loop.quit();
    });
    if (!result)
        loop.exec();
    if (!result)
        throw NetworkError(5, QUMO_REPORTED_TEXT("Request interrupted"), 0);
    if (result->error)
        throw NetworkError(*result->error);
    return *result;
}
