#include "service/service.h"

#include "logger/logger.h"
#include "network/networkHandler.h"
#include "platform/systemProxy.h"
#include "service/desktopNativeApi.h"

// The connection controller's teardown: the disconnection request, what the end of the engine
// control's stop attempts means (the disconnected state, or cleanup required), and the exit once
// nothing is left to tear down.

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
        || !(isConnected || phase == Phase::Connecting || hasPreparedAttempt() || cleanupRequired
             || engine.startIssued()))
        return;
    finishAttemptRecord(QStringLiteral("cancelled"), source);
    engineWatch.stop();
    ++generation;
    ++disconnectGeneration;
    phase = Phase::Disconnecting;
    emit connectionTransitionChanged();
    NetworkHandler::startRouteRecovery(timings.routeRecoveryMs);
    if (engine.startIssued() || isConnected || cleanupRequired)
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
    setCleanupRequired(true);
    if (engine.core() == EngineControl::Core::Started) {
        NetworkHandler::setTunnelActive(true);
    } else if (engine.stopConfirmed()) {
        NetworkHandler::setTunnelActive(false);
        NetworkHandler::startRouteRecovery(timings.routeRecoveryMs);
        setConnected(false);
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
    emit connectionFailed(QStringLiteral("Failed to stop VPN"));
}

void service::applyDisconnectedState()
{
    finishAttemptRecord(QStringLiteral("disconnected"), QStringLiteral("native_disconnected_state"));
    logConnectionEvent(QStringLiteral("disconnected_state_applying"), {});
    ++generation;
    ++disconnectGeneration;
    if (!isDisconnecting()) {
        phase = Phase::Disconnecting;
        emit connectionTransitionChanged();
    }
    engine.reset();
    setCleanupRequired(false);
    NetworkHandler::setTunnelActive(false);
    NetworkHandler::startRouteRecovery(timings.routeRecoveryMs);
    outbounds = QJsonArray();
    configDefaultRoute.clear();
    setConnected(false);
    resetAttemptSelection();
    if (!connectedSubscription.isEmpty() || connectedSubscriptionId != 0) {
        connectedSubscription.clear();
        connectedSubscriptionId = 0;
        emit connectedSubscriptionChanged();
    }
    setProxyTags({});
    setSelectedProxy(QString());
    setAutoRoute(false);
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
