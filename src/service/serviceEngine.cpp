#include "service/service.h"

#include "config/portSearch.h"
#include "logger/logger.h"
#include "network/networkHandler.h"
#include "platform/systemProxy.h"
#include "service/desktopNativeApi.h"
#include "zezova/subscribeHandler.h"

#include <QJsonDocument>
#include <QTimer>

// The connection controller's start: the toggle, the preparation of an attempt, what the
// engine's start and its readiness mean for the connection, the watch over a running engine and
// the route switches while connected. The engine calls themselves are EngineControl's.

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// ---- Connection start and readiness ----------------------------------------------------------

void service::ToggleConnection()
{
    logConnectionEvent(QStringLiteral("toggle_requested"), {});
    if (exitGuard.isExiting() || updateInstalling || elevationPending)
        return;
    if (!isConnected && phase == Phase::Idle && !cleanupRequired) {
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
    if (isDisconnecting())
        return;
    if (cleanupRequired) {
        requestDisconnect(QStringLiteral("cleanup_retry"));
        return;
    }
    if (phase == Phase::Connecting || isConnected) {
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
    if (phase != Phase::Connecting) {
        phase = Phase::Connecting;
        emit connectionTransitionChanged();
        if (phase != Phase::Connecting || !hasPreparedAttempt() || generation != noted)
            return;
    } else if (!hasPreparedAttempt()) {
        return;
    }

    const QString reason = checkConnectionPreconditions();
    if (!reason.isEmpty()) {
        failActiveConnection(reason);
        return;
    }

    const QByteArray configText = QJsonDocument(preparedConfig).toJson(QJsonDocument::Compact);
    preparedConfig = QJsonObject();

    const QString error = engine.start(configText);
    if (!error.isEmpty()) {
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
    engine.setControllerAddress(chooseClashApiController());
    emit localProxyPortChanged();

    if (hasPreparedAttempt() && selectedSubscription == preparedSubscription) {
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
             << " coreStartIssued=" << flag(engine.startIssued()) << " reason=" << reason;
    requestDisconnect(QStringLiteral("failure_cleanup:") + reason);
    emit connectionFailed(reason);
}

void service::applyConnectedState()
{
    if (phase == Phase::Connecting && hasPreparedAttempt() && engine.startIssued()) {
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
    if (isDisconnecting())
        return;
    if (phase != Phase::Connecting) {
        phase = Phase::Connecting;
        emit connectionTransitionChanged();
    }
    failActiveConnection(QStringLiteral("VPN service started without a valid connection attempt"));
}

void service::chooseDefaultOutboundAfterConnect(quint64 attemptGeneration)
{
    const QString route = preparedRoute;
    const bool autoChosen = preparedAuto;
    if (!hasPreparedAttempt() || route.isEmpty() || !proxyTags.contains(route) || route != configDefaultRoute
        || (autoChosen && !isAutoSelectableRouteTag(route))) {
        failActiveConnection(QStringLiteral("VPN service started without available routes"));
        return;
    }
    engine.beginReadiness(route, autoChosen, attemptGeneration);
}

bool service::attemptIsCurrent(quint64 attemptGeneration) const
{
    return phase == Phase::Connecting && generation == attemptGeneration;
}

void service::readinessReached(const QString &route, bool autoChosen, quint64 attemptGeneration)
{
    setSelectedProxy(route);
    if (generation == attemptGeneration)
        completeConnectionStartup(autoChosen);
}

void service::completeConnectionStartup(bool autoChosen)
{
    if (phase != Phase::Connecting || !hasPreparedAttempt())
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
    const bool wasTransition = phase != Phase::Idle;
    const bool wasAuto = autoRoute;
    isConnected = true;
    phase = Phase::Idle;
    autoRoute = autoChosen;
    if (changed)
        emit connectedSubscriptionChanged();
    if (!wasConnected)
        emit isConnectedChanged();
    if (wasAuto != autoRoute)
        emit autoRouteChanged();
    if (wasTransition)
        emit connectionTransitionChanged();
    if (isConnected && !isDisconnecting())
        engineWatch.start(timings.engineWatchIntervalMs);
    if (isConnected && !isDisconnecting()) {
        AppDebugStream() << "[Service][Connected]: default outbound:" << selectedProxy << "auto:" << flag(autoRoute);
        AppDebugStream() << "[Service][Connected]: Connected";
    }
}

void service::watchEngineWhileConnected()
{
    if (!isConnected || phase != Phase::Idle || cleanupRequired) {
        engineWatch.stop();
        return;
    }
    if (engine.selectorInFlight())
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
    const bool busy = exitGuard.isExiting() || elevationPending || phase != Phase::Idle || cleanupRequired
        || engine.selectorInFlight();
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
        const bool ok = engine.selectRoute(tag, 0);
        finishDeferredTransitionReset();
        if (!ok)
            return false;
        if (!isConnected || phase != Phase::Idle || cleanupRequired || generation != noted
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
    subscribe.routeChoice().remember(currentSubscriptionUrl(), tag, automatic);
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
