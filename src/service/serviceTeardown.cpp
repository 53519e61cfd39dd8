#include "service/service.h"

#include "logger/logger.h"
#include "network/networkHandler.h"
#include "platform/systemProxy.h"
#include "service/desktopNativeApi.h"

#include <QTimer>

#include <memory>

// The connection controller's teardown: the stop with its retries, the disconnected state, and
// the exit once nothing is left to tear down.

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
    if (transition == Transition::Disconnecting
        || !(isConnected || transition == Transition::Connecting || attemptPrepared || cleanupRequired || coreStartIssued))
        return;
    finishAttemptRecord(QStringLiteral("cancelled"), source);
    engineWatch.stop();
    ++generation;
    stopRetryPending = false;
    ++disconnectGeneration;
    transition = Transition::Disconnecting;
    emit connectionTransitionChanged();
    NetworkHandler::startRouteRecovery(timings.routeRecoveryMs);
    if (coreStartIssued || isConnected || cleanupRequired)
        attemptStop(disconnectGeneration, 0);
    else
        applyDisconnectedState();
}

void service::attemptStop(quint64 gen, int attempt)
{
    if (transition != Transition::Disconnecting || gen != disconnectGeneration)
        return;
    stopRetryPending = false;
    logConnectionEvent(QStringLiteral("stop_attempt"), {{QStringLiteral("retry"), attempt}});
    const int next = attempt + 1;
    QString error;
    if (!SystemProxy::restore(error)) {
        logConnectionEvent(QStringLiteral("system_proxy_restore_failed"), {{QStringLiteral("error"), error}});
        scheduleDisconnectRetry(gen, next, error);
        return;
    }
    if (!coreStartIssued && !isConnected) {
        applyDisconnectedState();
        return;
    }
    if (!coreStopConfirmed) {
        const DesktopNativeApi &api = desktopNativeApi();
        if (!api.loadError.isEmpty()) {
            scheduleDisconnectRetry(gen, next, api.loadError);
            return;
        }
        QElapsedTimer stopwatch;
        stopwatch.start();
        const std::optional<QString> result = api.callStop();
        const QString stopError = result ? *result : QStringLiteral("sing-box stop returned a null result");
        logConnectionEvent(QStringLiteral("native_stop_returned"),
                           {{QStringLiteral("durationMs"), qint64(stopwatch.elapsed())},
                            {QStringLiteral("error"), stopError}});
        if (!stopError.isEmpty()) {
            scheduleDisconnectRetry(gen, next, stopError);
            return;
        }
        QString stateError;
        const int state = nativeLifecycleState(stateError);
        if (state != 0 && state != -1) {
            scheduleDisconnectRetry(gen, next,
                                    stateError.isEmpty() ? QStringLiteral("sing-box native teardown is still pending")
                                                         : stateError);
            return;
        }
        coreStopConfirmed = true;
    }
    if (removeSingBoxCacheFiles())
        applyDisconnectedState();
    else
        scheduleDisconnectRetry(gen, next, QStringLiteral("sing-box cache files are still in use"));
}

void service::scheduleDisconnectRetry(quint64 gen, int attempt, const QString &error)
{
    if (transition != Transition::Disconnecting || gen != disconnectGeneration || stopRetryPending)
        return;
    if (attempt > 5) {
        finishFailedDisconnect(gen, error);
        return;
    }
    stopRetryPending = true;
    const int delay = ServiceTimings::delayAt(timings.stopRetryDelaysMs, attempt - 1);
    if (!error.isEmpty())
        AppDebugStream() << "[Service][Disconnect]: Stop attempt failed; retrying in" << delay << "ms:" << error;
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, gen, attempt] {
        if (transition != Transition::Disconnecting || gen != disconnectGeneration)
            return;
        stopRetryPending = false;
        attemptStop(gen, attempt);
    });
}

void service::finishFailedDisconnect(quint64 gen, const QString &error)
{
    if (transition != Transition::Disconnecting || gen != disconnectGeneration)
        return;
    stopRetryPending = false;
    logConnectionEvent(QStringLiteral("cleanup_unconfirmed"), {{QStringLiteral("reason"), error}},
                       ConnectionDiagnosticDetail::Full);
    setCleanupRequired(true);
    if (coreStartIssued && !coreStopConfirmed) {
        NetworkHandler::setTunnelActive(true);
    } else if (coreStopConfirmed) {
        NetworkHandler::setTunnelActive(false);
        NetworkHandler::startRouteRecovery(timings.routeRecoveryMs);
        setConnected(false);
    }
    AppDebugStream() << "[Service][Disconnect]: Cleanup remains unconfirmed after retries:"
                     << (error.isEmpty() ? QStringLiteral("no native stop acknowledgement") : error);
    settleTransitionAfterTeardown();
    if (exitGuard.isExiting() && (!coreStartIssued || coreStopConfirmed)) {
        // Only the system proxy could not be put back: nothing of the connection runs any more,
        // so the exit goes ahead. The recovery record stays, and the next start tries again.
        logConnectionEvent(QStringLiteral("application_exit_cleanup_pending"), {{QStringLiteral("reason"), error}},
                           ConnectionDiagnosticDetail::Full);
        emit applicationExitCleanupPending();
        exitGuard.complete();
        return;
    }
    if (exitGuard.isExiting()) {
        logConnectionEvent(QStringLiteral("application_exit_blocked"), {{QStringLiteral("reason"), error}},
                           ConnectionDiagnosticDetail::Full);
        exitGuard.abandon();
        emit applicationExitStateChanged();
        emit connectionTransitionChanged();
        emit applicationExitBlocked();
    }
    emit connectionFailed(QStringLiteral("Failed to stop VPN"));
}

void service::applyDisconnectedState()
{
    finishAttemptRecord(QStringLiteral("disconnected"), QStringLiteral("native_disconnected_state"));
    logConnectionEvent(QStringLiteral("disconnected_state_applying"), {});
    stopRetryPending = false;
    ++generation;
    ++disconnectGeneration;
    if (transition != Transition::Disconnecting) {
        transition = Transition::Disconnecting;
        emit connectionTransitionChanged();
    }
    coreStartIssued = false;
    coreStopConfirmed = false;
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
