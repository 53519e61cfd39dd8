#include "service/service.h"

#include "config/portSearch.h"
#include "logger/logger.h"
#include "network/networkHandler.h"
#include "platform/systemProxy.h"
#include "service/desktopNativeApi.h"
#include "zezova/subscribeHandler.h"

#include <QJsonDocument>
#include <QTimer>
#include <QUrl>

#include <memory>

// The connection controller's engine control: the start of an attempt and its readiness
// checks, the route selector request, the watch over a running engine, the stop with its
// retries and the teardown, and the exit once nothing is left to tear down.

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString decimal(quint64 value)
{
    return QString::number(value);
}

} // namespace

// One readiness phase of one attempt: the route it waits for, its deadline and generation.
// Each scheduled retry holds the run, so it lives until its last retry has run.
class service::ReadinessRun
{
public:
    QString route;
    bool autoChosen = false;
    quint64 generation = 0;
    qint64 budgetMs = 0;
    QElapsedTimer clock;

    qint64 remainingMs() const { return qMax<qint64>(0, budgetMs - clock.elapsed()); }
    bool expired() const { return clock.elapsed() >= budgetMs; }
};

// ---- Connection start and readiness ----------------------------------------------------------

void service::ToggleConnection()
{
    logConnectionEvent(QStringLiteral("toggle_requested"), {});
    if (exitGuard.isExiting() || updateInstalling || elevationPending)
        return;
    if (!isConnected && transition == Transition::None && !cleanupRequired) {
        const QString reason = checkConnectionPreconditions();
        if (!reason.isEmpty()) {
            resetAttemptSelection();
            emit connectionFailed(reason);
            return;
        }
    }
    toggleConnectionDesktop();
}

void service::toggleConnectionDesktop()
{
    if (transition == Transition::Disconnecting)
        return;
    if (cleanupRequired) {
        requestDisconnect(QStringLiteral("cleanup_retry"));
        return;
    }
    if (transition == Transition::Connecting || isConnected) {
        requestDisconnect(QStringLiteral("toggle_stop"));
        return;
    }
    if (!removeSingBoxCacheFiles()) {
        AppDebugStream() << "[Service][ToggleConnection][Desktop]: Previous sing-box cleanup is still in progress";
        emit connectionFailed(QStringLiteral("VPN cleanup is still in progress"));
        return;
    }
    if (!beginConnectionAttempt(0)) {
        AppDebugStream() << "[Service][ToggleConnection][Desktop]: Failed to prepare connection attempt";
        emit connectionFailed(QStringLiteral("Failed to prepare VPN route"));
        return;
    }
    beginAttemptRecord(QStringLiteral("desktop_start"));

    const quint64 noted = generation;
    if (transition != Transition::Connecting) {
        transition = Transition::Connecting;
        emit connectionTransitionChanged();
        if (transition != Transition::Connecting || !attemptPrepared || generation != noted)
            return;
    } else if (!attemptPrepared) {
        return;
    }

    const QString reason = checkConnectionPreconditions();
    if (!reason.isEmpty()) {
        failActiveConnection(reason);
        return;
    }

    const QByteArray configText = QJsonDocument(preparedConfig).toJson(QJsonDocument::Compact);
    preparedConfig = QJsonObject();

    const DesktopNativeApi &api = desktopNativeApi();
    if (!api.loadError.isEmpty()) {
        failActiveConnection(api.loadError);
        return;
    }
    coreStartIssued = true;
    coreStopConfirmed = false;
    logConnectionEvent(QStringLiteral("native_start_call"), {});
    QElapsedTimer stopwatch;
    stopwatch.start();
    const std::optional<QString> result = api.callStart(configText);
    const QString error = result ? *result : QStringLiteral("sing-box start returned a null result");
    const QString kind = !result ? QStringLiteral("null") : (error.isEmpty() ? QStringLiteral("empty") : QStringLiteral("error"));
    logConnectionEvent(QStringLiteral("native_start_returned"),
                       {{QStringLiteral("durationMs"), qint64(stopwatch.elapsed())},
                        {QStringLiteral("error"), error},
                        {QStringLiteral("returnKind"), kind}});
    if (!error.isEmpty()) {
        AppDebugStream() << "[Service][ToggleConnection][Desktop]: Start reported an error:" << error;
        failActiveConnection(error);
        return;
    }
    applyConnectedState();
}

bool service::beginConnectionAttempt(qint64 subscriptionId)
{
    if (!removeLegacyConfigurationFiles())
        return logOperationRejected(QStringLiteral("prepare_config"), QStringLiteral("legacy_config_cleanup_failed"));
    if (exitGuard.isExiting() || updateInstalling)
        return false;
    localProxyPort = chooseMixedProxyPort();
    controller = chooseClashApiController();
    emit localProxyPortChanged();

    if (attemptPrepared && selectedSubscription == preparedSubscription) {
        if (!preparedRoute.isEmpty() && proxyTags.contains(preparedRoute) && preparedRoute == configDefaultRoute
            && preparedAuto == autoRoute && (!preparedAuto || isAutoSelectableRouteTag(preparedRoute)))
            return prepareCurrentConfig(preparedRoute);
        if (subscriptionId < 1)
            subscriptionId = preparedSubscriptionId;
        resetAttemptSelection();
    }
    if (!selectedProxy.isEmpty() && proxyTags.contains(selectedProxy)
        && (!autoRoute || isAutoSelectableRouteTag(selectedProxy))) {
        if (prepareCurrentConfig(selectedProxy)) {
            ++generation;
            preparedSubscription = selectedSubscription;
            if (subscriptionId < 1)
                subscriptionId = subscribe.subscriptionIdForUrl(selectedSubscription);
            preparedSubscriptionId = subscriptionId;
            preparedRoute = selectedProxy;
            attemptPrepared = true;
            preparedAuto = autoRoute;
            return true;
        }
        AppDebugStream() << "[Service][ConnectionAttempt]: Failed to prepare selector default:" << selectedProxy;
        logConnectionEvent(QStringLiteral("startup_preparation_failed"),
                           {{QStringLiteral("reason"), QStringLiteral("config_build_failed")}},
                           ConnectionDiagnosticDetail::Full);
        return false;
    }
    AppDebugStream() << "[Service][ConnectionAttempt]: No prepared outbound route";
    logConnectionEvent(QStringLiteral("startup_preparation_failed"),
                       {{QStringLiteral("reason"), QStringLiteral("no_prepared_outbound")},
                        {QStringLiteral("auto"), autoRoute},
                        {QStringLiteral("routeCount"), int(proxyTags.size())}},
                       ConnectionDiagnosticDetail::Full);
    return false;
}

void service::failActiveConnection(const QString &failure)
{
    const QString reason = failure.isEmpty() ? QStringLiteral("VPN service failed") : failure;
    finishAttemptRecord(QStringLiteral("failed"), reason);
    logConnectionEvent(QStringLiteral("active_failure"), {{QStringLiteral("reason"), reason}},
                       ConnectionDiagnosticDetail::Full);
    Logger() << "[Service][Failure]: generation=" << generation << " connected=" << flag(isConnected)
             << " coreStartIssued=" << flag(coreStartIssued) << " reason=" << reason;
    requestDisconnect(QStringLiteral("failure_cleanup:") + reason);
    emit connectionFailed(reason);
}

void service::applyConnectedState()
{
    if (transition == Transition::Connecting && attemptPrepared && coreStartIssued) {
        if (generation == connectedStateGeneration)
            return;
        connectedStateGeneration = generation;
        NetworkHandler::setTunnelActive(true);
        NetworkHandler::startRouteRecovery(timings.routeRecoveryMs);
        if (!proxyTags.isEmpty()) {
            chooseDefaultOutboundAfterConnect(generation);
        } else {
            AppDebugStream() << "[Service][Connected]: proxy list is empty.";
            failActiveConnection(QStringLiteral("VPN service started without available routes"));
        }
        return;
    }
    AppDebugStream() << "[Service][Connected]: Ignoring unexpected connected state";
    if (transition == Transition::Disconnecting)
        return;
    if (transition != Transition::Connecting) {
        transition = Transition::Connecting;
        emit connectionTransitionChanged();
    }
    failActiveConnection(QStringLiteral("VPN service started without a valid connection attempt"));
}

void service::chooseDefaultOutboundAfterConnect(quint64 attemptGeneration)
{
    const QString route = preparedRoute;
    const bool autoChosen = preparedAuto;
    if (!attemptPrepared || route.isEmpty() || !proxyTags.contains(route) || route != configDefaultRoute
        || (autoChosen && !isAutoSelectableRouteTag(route))) {
        failActiveConnection(QStringLiteral("VPN service started without available routes"));
        return;
    }
    auto run = std::make_shared<ReadinessRun>();
    run->route = route;
    run->autoChosen = autoChosen;
    run->generation = attemptGeneration;
    run->budgetMs = timings.readinessBudgetMs;
    run->clock.start();
    logConnectionEvent(QStringLiteral("readiness_begin"), {{QStringLiteral("budgetMs"), timings.readinessBudgetMs}});
    runReadiness(run, 0);
}

void service::runReadiness(const std::shared_ptr<ReadinessRun> &run, int index)
{
    const auto abandon = [&](const char *reason) {
        logConnectionEvent(QStringLiteral("readiness_abandoned"),
                           {{QStringLiteral("callbackGeneration"), decimal(run->generation)},
                            {QStringLiteral("retry"), index},
                            {QStringLiteral("reason"), QLatin1String(reason)}},
                           ConnectionDiagnosticDetail::Full);
    };
    if (transition != Transition::Connecting || generation != run->generation || !proxyTags.contains(run->route)) {
        abandon("state_or_generation_changed");
        return;
    }
    QString error;
    const bool nativeReady = checkNativeStartupState(error);
    if (!error.isEmpty()) {
        failActiveConnection(error);
        return;
    }
    const qint64 remaining = run->remainingMs();
    if (remaining < 1) {
        failActiveConnection(nativeReady ? QStringLiteral("VPN service did not accept the selected route")
                                         : QStringLiteral("sing-box did not finish startup within one minute"));
        return;
    }
    const int requestTimeout = int(qMin<qint64>(remaining, timings.selectorTimeoutCapMs));
    logConnectionEvent(QStringLiteral("readiness_attempt"),
                       {{QStringLiteral("retry"), index},
                        {QStringLiteral("remainingMs"), remaining},
                        {QStringLiteral("requestTimeoutMs"), requestTimeout},
                        {QStringLiteral("nativeReady"), nativeReady}});
    bool accepted = false;
    if (nativeReady) {
        const bool wasPending = selectorPending;
        selectorPending = true;
        accepted = pushProxySelection(run->route, false, requestTimeout);
        selectorPending = wasPending;
    }
    finishDeferredTransitionReset();
    if (transition != Transition::Connecting || generation != run->generation) {
        abandon("state_changed_during_selector_request");
        return;
    }
    const bool readyNow = checkNativeStartupState(error);
    if (!error.isEmpty()) {
        failActiveConnection(error);
        return;
    }
    if (accepted && readyNow && !run->expired()) {
        setSelectedProxy(run->route);
        if (generation == run->generation)
            completeConnectionStartup(run->autoChosen);
        return;
    }
    if (run->expired()) {
        AppDebugStream() << "[Service][Connected]: Failed to apply default outbound after startup:" << run->route;
        failActiveConnection(QStringLiteral("VPN service did not accept the selected route"));
        return;
    }
    int delay = int(qMin<qint64>(ServiceTimings::delayAt(timings.readinessDelaysMs, qMin(index, 4)), run->remainingMs()));
    if (delay < 1)
        delay = 0;
    std::weak_ptr<ReadinessRun> weak = run;
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, strong = run, weak, index] {
        if (auto current = weak.lock())
            runReadiness(current, index + 1);
    });
}

void service::completeConnectionStartup(bool autoChosen)
{
    if (transition != Transition::Connecting || !attemptPrepared)
        return;
    if (!tunEnabled) {
        QString error;
        if (!SystemProxy::enable(error, localProxyPort)) {
            logConnectionEvent(QStringLiteral("system_proxy_enable_failed"), {{QStringLiteral("error"), error}});
            failActiveConnection(error);
            return;
        }
    }
    finishAttemptRecord(QStringLiteral("connected"), desktopNativeApi().statusExport
                                                         ? QStringLiteral("native_and_selector_ready")
                                                         : QStringLiteral("selector_ready_legacy_native_status_unavailable"));
    const bool changed = !(preparedSubscription == connectedSubscription && preparedSubscriptionId == connectedSubscriptionId);
    connectedSubscription = preparedSubscription;
    connectedSubscriptionId = preparedSubscriptionId;
    resetAttemptSelection();
    const bool wasConnected = isConnected;
    const bool wasTransition = transition != Transition::None;
    const bool wasAuto = autoRoute;
    isConnected = true;
    transition = Transition::None;
    autoRoute = autoChosen;
    if (changed)
        emit connectedSubscriptionChanged();
    if (!wasConnected)
        emit isConnectedChanged();
    if (wasAuto != autoRoute)
        emit autoRouteChanged();
    if (wasTransition)
        emit connectionTransitionChanged();
    if (isConnected && transition != Transition::Disconnecting)
        engineWatch.start(timings.engineWatchIntervalMs);
    if (isConnected && transition != Transition::Disconnecting) {
        AppDebugStream() << "[Service][Connected]: default outbound:" << selectedProxy << "auto:" << flag(autoRoute);
        AppDebugStream() << "[Service][Connected]: Connected";
    }
}

void service::watchEngineWhileConnected()
{
    if (!isConnected || transition != Transition::None || cleanupRequired) {
        engineWatch.stop();
        return;
    }
    if (selectorPending)
        return;
    QString error;
    const int state = nativeLifecycleState(error);
    // -1: an engine without the status export, which cannot be watched.
    if (state == 2 || state == -1)
        return;
    engineWatch.stop();
    const QString reason = state == 4 ? error : QStringLiteral("sing-box stopped while connected");
    logConnectionEvent(QStringLiteral("engine_lost_while_connected"),
                       {{QStringLiteral("state"), state}, {QStringLiteral("error"), reason}},
                       ConnectionDiagnosticDetail::Full);
    failActiveConnection(reason);
}

bool service::pushProxySelection(const QString &tag, bool, int timeoutMs)
{
    const quint64 requestGeneration = generation;
    QElapsedTimer requestTimer;
    requestTimer.start();
    QJsonObject request{{QStringLiteral("requestGeneration"), decimal(requestGeneration)},
                        {QStringLiteral("outbound"), tag},
                        {QStringLiteral("timeoutMs"), timeoutMs},
                        {QStringLiteral("startupVerification"), true}};
    if (!proxyTags.contains(tag)) {
        AppDebugStream() << "Proxy tags does not contain: " << tag;
        logSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("tag_not_in_snapshot"));
        return false;
    }
    NetworkHandler::resetConnections();
    const QUrl url(QStringLiteral("http://") + controller + QStringLiteral("/proxies/") + selectorTag);
    if (!url.isValid()) {
        AppDebugStream() << "[Service][SelectProxy]: " << "Invalid URL constructed from clash_api:" << controller;
        logSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("invalid_controller_url"));
        return false;
    }
    AppDebugStream() << "[Service][SelectProxy]: " << url.toDisplayString();
    NetworkRequest put = NetworkRequest::put(url);
    put.setJsonBody(QJsonDocument(QJsonObject{{QStringLiteral("name"), tag}}).toJson(QJsonDocument::Compact))
        .setBearerToken(controllerSecret);
    if (timeoutMs > 0)
        put.setTransferTimeout(0).setAttemptTimeout(timeoutMs);
    try {
        const NetworkResult result = NetworkHandler::instance().sendBlocking(put);
        NetworkHandler::resetConnections();
        if (result.ok()) {
            AppDebugStream() << "Proxy selected successfully:" << tag;
            logSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("accepted"));
            return true;
        }
        AppDebugStream() << "Failed to select " << tag;
        logSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("not_accepted"));
        return false;
    } catch (const NetworkError &error) {
        QString termination = error.terminationReason();
        if (termination.isEmpty())
            termination = error.qtErrorCode() == 4   ? QStringLiteral("qt_timeout")
                : error.qtErrorCode() == 5 ? QStringLiteral("unattributed_cancellation")
                                           : QStringLiteral("network_error");
        request.insert(QStringLiteral("qtErrorCode"), error.qtErrorCode());
        request.insert(QStringLiteral("httpStatus"), error.httpStatus());
        request.insert(QStringLiteral("error"), error.message());
        request.insert(QStringLiteral("termination"), termination);
        logSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("failed"));
        NetworkHandler::resetConnections();
        AppDebugStream() << "Failed to select proxy: qtError=" << error.qtErrorCode()
                         << " httpStatus=" << error.httpStatus() << " detail=" << error.message();
        if (error.isConnectionError())
            AppDebugStream() << "[Service][SelectProxy]: " << "Connection error - is sing-box running?";
        return false;
    }
}

bool service::applyRouteSwitch(const QString &tag, bool automatic)
{
    const char *operation = automatic ? "select_proxy_auto" : "select_proxy";
    QStringList candidates;
    if (automatic) {
        const QString url = isConnected ? (connectedSubscription.isEmpty() ? selectedSubscription : connectedSubscription)
                                        : selectedSubscription;
        candidates = isConnected ? subscribe.availableTagsForSubscription(url, proxyTags)
                                 : subscribe.autoRouteTagsForSubscription(url, proxyTags);
    }
    const bool inTags = proxyTags.contains(tag);
    const bool eligible = inTags && (!automatic || candidates.contains(tag));
    const bool busy = exitGuard.isExiting() || elevationPending || transition != Transition::None || cleanupRequired
        || selectorPending;
    if (busy || !eligible) {
        QString reason;
        if (!inTags)
            reason = QStringLiteral("tag_not_in_snapshot");
        else if (eligible)
            reason = QStringLiteral("connection_state_guard");
        else
            reason = QStringLiteral("route_not_auto_eligible");
        QJsonObject details{{QStringLiteral("requestedRoute"), tag}};
        return logOperationRejected(QLatin1String(operation), reason, details);
    }
    if (isConnected) {
        const quint64 noted = generation;
        const bool wasPending = selectorPending;
        selectorPending = true;
        const bool ok = pushProxySelection(tag, false, 0);
        selectorPending = wasPending;
        finishDeferredTransitionReset();
        if (!ok)
            return false;
        if (!isConnected || transition != Transition::None || cleanupRequired || generation != noted
            || !proxyTags.contains(tag)) {
            QJsonObject details{{QStringLiteral("requestedRoute"), tag},
                                {QStringLiteral("requestGeneration"), decimal(noted)},
                                {QStringLiteral("tagInSnapshot"), proxyTags.contains(tag)}};
            return logOperationRejected(QLatin1String(operation), QStringLiteral("selection_result_stale"), details);
        }
    } else if (!prepareCurrentConfig(tag)) {
        return false;
    }
    const bool wasAuto = autoRoute;
    const bool sameTag = selectedProxy == tag;
    autoRoute = automatic;
    selectedProxy = tag;
    if (automatic)
        subscribe.rememberAutoForSubscription(currentSubscriptionUrl());
    else
        subscribe.rememberClusterForSubscription(currentSubscriptionUrl(), tag);
    if (wasAuto != automatic)
        emit autoRouteChanged();
    if (!sameTag)
        emit selectedProxyChanged();
    return true;
}

bool service::selectProxy(const QString &tag)
{
    return applyRouteSwitch(tag, false);
}

bool service::selectProxyAuto(const QString &tag)
{
    return applyRouteSwitch(tag, true);
}
