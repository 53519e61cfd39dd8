#include "service/service.h"

#include "config/portSearch.h"
#include "logger/logger.h"
#include "network/networkHandler.h"
#include "platform/systemProxy.h"
#include "service/desktopNativeApi.h"
#include "zezova/subscribeHandler.h"

#include <QTimer>

// The connection controller with the engine: the toggle, the preparation of an attempt, what the
// engine's start and its readiness mean for the connection, the watch over a running engine, the
// route switches while connected, the teardown with what the end of the engine control's stop
// attempts means (the disconnected state, or cleanup required), and the exit once nothing is left
// to tear down. The engine calls themselves are EngineControl's.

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
    if (exitGuard.isExiting() || updateInstalling || elevation.pending())
        return;
    if (!connection.active()) {
        const QString reason = checkConnectionPreconditions();
        if (!reason.isEmpty()) {
            routes.resetAttempt();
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
    if (connection.cleanupRequired()) {
        requestDisconnect(QStringLiteral("cleanup_retry"));
        return;
    }
    if (connection.phase() == Phase::Connecting || connection.connected()) {
        requestDisconnect(QStringLiteral("toggle_stop"));
        return;
    }
    if (!removeSingBoxCacheFiles()) {
        AppDebugStream() << "[Service][ToggleConnection][Desktop]: Previous sing-box cleanup is still in progress";
        emit connectionFailed(QStringLiteral("vpn_connection_failed"));
        return;
    }
    if (!beginConnectionAttempt(0)) {
        AppDebugStream() << "[Service][ToggleConnection][Desktop]: Failed to prepare connection attempt";
        emit connectionFailed(QStringLiteral("vpn_connection_failed"));
        return;
    }
    beginAttemptRecord(QStringLiteral("desktop_start"));

    const quint64 noted = generation;
    if (connection.phase() != Phase::Connecting) {
        connection.enter(Phase::Connecting);
        if (connection.phase() != Phase::Connecting || !hasPreparedAttempt() || generation != noted)
            return;
    } else if (!hasPreparedAttempt()) {
        return;
    }

    const QString reason = checkConnectionPreconditions();
    if (!reason.isEmpty()) {
        failActiveConnection(reason);
        return;
    }

    const QByteArray configText = routes.takePreparedConfigText();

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

    if (hasPreparedAttempt() && routes.subscription() == routes.preparedSubscription()) {
        if (routes.preparedMatchesSelection())
            return routes.prepareConfiguration(routes.preparedRoute());
        if (subscriptionId < 1)
            subscriptionId = routes.preparedSubscriptionId();
        routes.resetAttempt();
    }
    if (routes.selectionPreparable()) {
        if (routes.prepareConfiguration(routes.route())) {
            ++generation;
            routes.notePreparedAttempt(subscriptionId);
            return true;
        }
        AppDebugStream() << "[Service][ConnectionAttempt]: Failed to prepare selector default:" << routes.route();
        logConnectionEvent(QStringLiteral("startup_preparation_failed"),
                           {{QStringLiteral("reason"), QStringLiteral("config_build_failed")}},
                           ConnectionDiagnosticDetail::Full);
        return false;
    }
    AppDebugStream() << "[Service][ConnectionAttempt]: No prepared outbound route";
    logConnectionEvent(QStringLiteral("startup_preparation_failed"),
                       {{QStringLiteral("reason"), QStringLiteral("no_prepared_outbound")},
                        {QStringLiteral("auto"), routes.automatic()},
                        {QStringLiteral("routeCount"), int(routes.tags().size())}},
                       ConnectionDiagnosticDetail::Full);
    return false;
}

void service::failActiveConnection(const QString &failure)
{
    const QString reason = failure.isEmpty() ? QStringLiteral("VPN service failed") : failure;
    finishAttemptRecord(QStringLiteral("failed"), reason);
    logConnectionEvent(QStringLiteral("active_failure"), {{QStringLiteral("reason"), reason}},
                       ConnectionDiagnosticDetail::Full);
    Logger() << "[Service][Failure]: generation=" << generation << " connected=" << flag(connection.connected())
             << " coreStartIssued=" << flag(engine.startIssued()) << " reason=" << reason;
    requestDisconnect(QStringLiteral("failure_cleanup:") + reason);
    emit connectionFailed(reason);
}

void service::applyConnectedState()
{
    if (connection.phase() == Phase::Connecting && hasPreparedAttempt() && engine.startIssued()) {
        if (generation == connectedStateGeneration)
            return;
        connectedStateGeneration = generation;
        NetworkHandler::setTunnelActive(true);
        NetworkHandler::startRouteRecovery(timings.routeRecoveryMs);
        if (!routes.tags().isEmpty()) {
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
    if (connection.phase() != Phase::Connecting) {
        connection.enter(Phase::Connecting);
    }
    failActiveConnection(QStringLiteral("VPN service started without a valid connection attempt"));
}

void service::chooseDefaultOutboundAfterConnect(quint64 attemptGeneration)
{
    const QString route = routes.preparedRoute();
    const bool autoChosen = routes.preparedAuto();
    if (!hasPreparedAttempt() || route.isEmpty() || !routes.tags().contains(route)
        || route != routes.configuredDefault() || (autoChosen && !isAutoSelectableRouteTag(route))) {
        failActiveConnection(QStringLiteral("VPN service started without available routes"));
        return;
    }
    engine.beginReadiness(route, autoChosen, attemptGeneration);
}

bool service::attemptIsCurrent(quint64 attemptGeneration) const
{
    return connection.phase() == Phase::Connecting && generation == attemptGeneration;
}

void service::readinessReached(const QString &route, bool autoChosen, quint64 attemptGeneration)
{
    routes.setRoute(route);
    if (generation == attemptGeneration)
        completeConnectionStartup(autoChosen);
}

void service::completeConnectionStartup(bool autoChosen)
{
    if (connection.phase() != Phase::Connecting || !hasPreparedAttempt())
        return;
    if (!tunEnabled) {
        QString error;
        bool refused = false;
        if (!SystemProxy::enable(error, localProxyPort, &refused)) {
            logConnectionEvent(QStringLiteral("system_proxy_enable_failed"), {{QStringLiteral("error"), error}});
            // Settings that could not be given back exactly were left alone; the user is told why.
            failActiveConnection(refused ? QStringLiteral("system_proxy_settings_unsupported") : error);
            return;
        }
    }
    finishAttemptRecord(QStringLiteral("connected"), desktopNativeApi().statusExport
                                                         ? QStringLiteral("native_and_selector_ready")
                                                         : QStringLiteral("selector_ready_legacy_native_status_unavailable"));
    const bool changed = !(routes.preparedSubscription() == connectedSubscription
                           && routes.preparedSubscriptionId() == connectedSubscriptionId);
    connectedSubscription = routes.preparedSubscription();
    connectedSubscriptionId = routes.preparedSubscriptionId();
    routes.resetAttempt();
    const bool wasTransition = connection.phase() != Phase::Idle;
    const bool connectedNow = connection.assignConnected(true);
    connection.assign(Phase::Idle);
    const bool autoChanged = routes.assignAutomatic(autoChosen);
    if (changed)
        emit connectedSubscriptionChanged();
    if (connectedNow)
        emit isConnectedChanged();
    if (autoChanged)
        emit autoRouteChanged();
    if (wasTransition)
        emit connectionTransitionChanged();
    if (connection.connected() && !isDisconnecting())
        engineWatch.start(timings.engineWatchIntervalMs);
    if (connection.connected() && !isDisconnecting()) {
        AppDebugStream() << "[Service][Connected]: default outbound:" << routes.route()
                         << "auto:" << flag(routes.automatic());
        AppDebugStream() << "[Service][Connected]: Connected";
    }
}

void service::watchEngineWhileConnected()
{
    if (!connection.active()) {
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
    const QStringList tags = routes.tags();
    if (automatic) {
        const QString url = currentSubscriptionUrl();
        candidates = connection.connected() ? subscribe.availableTagsForSubscription(url, tags)
                                 : subscribe.autoRouteTagsForSubscription(url, tags);
    }
    const bool inTags = tags.contains(tag);
    const bool eligible = inTags && (!automatic || candidates.contains(tag));
    const bool busy = exitGuard.isExiting() || elevation.pending() || connection.busy()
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
    if (connection.connected()) {
        const quint64 noted = generation;
        const bool ok = engine.selectRoute(tag, 0);
        finishDeferredTransitionReset();
        if (!ok)
            return false;
        if (!connection.active() || generation != noted
            || !routes.tags().contains(tag)) {
            QJsonObject details{{QStringLiteral("requestedRoute"), tag},
                                {QStringLiteral("requestGeneration"), decimal(noted)},
                                {QStringLiteral("tagInSnapshot"), routes.tags().contains(tag)}};
            return logOperationRejected(QLatin1String(operation), QStringLiteral("selection_result_stale"), details);
        }
    } else if (!routes.prepareConfiguration(tag)) {
        return false;
    }
    const bool sameTag = routes.route() == tag;
    const bool autoChanged = routes.assignRoute(tag, automatic);
    subscribe.routeChoice().remember(currentSubscriptionUrl(), tag, automatic);
    if (autoChanged)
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

// ---- Disconnection and exit ----------------------------------------------------------------

void service::forceDisconnect(const QString &source)
{
    requestDisconnect(source);
}

void service::forceDisconnect()
{
    requestDisconnect(QStringLiteral("unspecified"));
}

void service::requestDisconnect(const QString &source)
{
    logConnectionEvent(QStringLiteral("disconnect_requested"), {{QStringLiteral("source"), source}});
    if (isDisconnecting()
        || !(connection.connected() || connection.phase() == Phase::Connecting || hasPreparedAttempt()
             || connection.cleanupRequired() || engine.startIssued()))
        return;
    finishAttemptRecord(QStringLiteral("cancelled"), source);
    engineWatch.stop();
    ++generation;
    ++disconnectGeneration;
    connection.enter(Phase::Disconnecting);
    NetworkHandler::startRouteRecovery(timings.routeRecoveryMs);
    if (engine.startIssued() || connection.connected() || connection.cleanupRequired())
        engine.stop(disconnectGeneration);
    else
        applyDisconnectedState();
}

bool service::teardownIsCurrent(quint64 teardownGeneration) const
{
    return isDisconnecting() && teardownGeneration == disconnectGeneration;
}

void service::finishFailedDisconnect(quint64 gen, const QString &error)
{
    if (!teardownIsCurrent(gen))
        return;
    logConnectionEvent(QStringLiteral("cleanup_unconfirmed"), {{QStringLiteral("reason"), error}},
                       ConnectionDiagnosticDetail::Full);
    connection.setCleanupRequired(true);
    if (engine.core() == EngineControl::Core::Started) {
        NetworkHandler::setTunnelActive(true);
    } else if (engine.stopConfirmed()) {
        NetworkHandler::setTunnelActive(false);
        NetworkHandler::startRouteRecovery(timings.routeRecoveryMs);
        connection.setConnected(false);
    }
    AppDebugStream() << "[Service][Disconnect]: Cleanup remains unconfirmed after retries:"
                     << (error.isEmpty() ? QStringLiteral("no native stop acknowledgement") : error);
    settleTransitionAfterTeardown();
    if (exitGuard.isExiting()) {
        // The exit goes ahead: the engine was told to stop at every attempt and ends with the
        // process at the latest. A system proxy that could not be put back keeps its recovery
        // record, and the next start tries again. The user is told before the window goes.
        const bool systemProxyPending = SystemProxy::hasRecoveryRecord();
        logConnectionEvent(QStringLiteral("application_exit_cleanup_pending"),
                           {{QStringLiteral("reason"), error}, {QStringLiteral("systemProxyPending"), systemProxyPending}},
                           ConnectionDiagnosticDetail::Full);
        emit applicationExitCleanupPending(systemProxyPending);
        exitGuard.completeAfter(timings.exitNoticeMs);
        return;
    }
    emit connectionFailed(QStringLiteral("vpn_disconnect_failed"));
}

void service::applyDisconnectedState()
{
    finishAttemptRecord(QStringLiteral("disconnected"), QStringLiteral("native_disconnected_state"));
    logConnectionEvent(QStringLiteral("disconnected_state_applying"), {});
    ++generation;
    ++disconnectGeneration;
    if (!isDisconnecting()) {
        connection.enter(Phase::Disconnecting);
    }
    engine.reset();
    connection.setCleanupRequired(false);
    NetworkHandler::setTunnelActive(false);
    NetworkHandler::startRouteRecovery(timings.routeRecoveryMs);
    routes.dropOutbounds();
    connection.setConnected(false);
    routes.resetAttempt();
    if (!connectedSubscription.isEmpty() || connectedSubscriptionId != 0) {
        connectedSubscription.clear();
        connectedSubscriptionId = 0;
        emit connectedSubscriptionChanged();
    }
    routes.setTags({});
    routes.setRoute(QString());
    routes.setAutomatic(false);
    removeSingBoxCacheFiles();
    NetworkHandler::startRouteRecovery(timings.routeRecoveryMs);
    AppDebugStream() << "[Service][Disconnected]: Disconnected";
    settleTransitionAfterTeardown();
}

void service::beginApplicationExit()
{
    if (!exitGuard.begin())
        return;
    logConnectionEvent(QStringLiteral("application_exit_requested"), {});
    emit applicationExitStateChanged();
    emit connectionTransitionChanged();
    requestDisconnect(QStringLiteral("application_exit"));
    exitGuard.scheduleIfIdle();
}
