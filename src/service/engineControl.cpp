/*
 * Drives the engine through one connection attempt: start() hands it the configuration,
 * beginReadiness() polls until it runs and its selector has taken the route, and stop() undoes
 * everything with timed retries. Outcomes reach the controller through Host. Generations guard the
 * asynchronous steps: a readiness run or stop retry whose attempt or teardown is no longer current
 * ends without effect. m_core links the two halves, telling the stop attempts whether the engine
 * still needs a stop call. Selector requests block in a nested event loop, so state checked before
 * one has to be checked again after it.
 */
#include "service/engineControl.h"

#include "logger/logger.h"
#include "logger/sensitiveValueRegistry.h"
#include "network/networkHandler.h"
#include "platform/systemProxy.h"
#include "service/desktopNativeApi.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>

namespace {

// 64 lower-case hexadecimal characters from 32 bytes of the system's secure generator.
QString makeControllerSecret()
{
    QByteArray bytes(32, '\0');
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->generate() & 0xff);
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// One readiness phase of one attempt: the route it waits for, its deadline and generation.
// Each scheduled retry holds the run, so it lives until its last retry has run.
class EngineControl::ReadinessRun
{
public:
    QString route;
    bool autoChosen = false;
    quint64 generation = 0;
    qint64 budgetMs = 0;
    QElapsedTimer clock;

    // Clamped at 0, and 0 exactly when the budget is used up, which is also when expired() turns
    // true.
    qint64 remainingMs() const { return qMax<qint64>(0, budgetMs - clock.elapsed()); }
    bool expired() const { return clock.elapsed() >= budgetMs; }
};

EngineControl::EngineControl(Host &host, const ServiceTimings &timings, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_timings(timings)
    , m_controller(QStringLiteral("127.0.0.1:%1").arg(24601))
    , m_secret(makeControllerSecret())
{
    registerSensitiveValue(m_secret);
    m_stopRetry.setSingleShot(true);
    m_stopRetry.setTimerType(Qt::PreciseTimer);
    connect(&m_stopRetry, &QTimer::timeout, this, [this] {
        // The teardown may have ended or been replaced while the timer ran; its retry must then do
        // nothing.
        if (m_host.teardownIsCurrent(m_retryTeardown))
            attemptStop(m_retryTeardown, m_retryAttempt);
    });
}

EngineControl::~EngineControl() = default;

void EngineControl::reset()
{
    // Also cancels a pending retry, which belongs to the teardown that has just ended.
    m_stopRetry.stop();
    m_core = Core::NotStarted;
}

// ---- Start and readiness ---------------------------------------------------------------------

QString EngineControl::start(const QByteArray &config)
{
    const DesktopNativeApi &api = desktopNativeApi();
    if (!api.loadError.isEmpty())
        return api.loadError;
    // Set before the call and not on success: attemptStop skips the stop call while the state is
    // NotStarted, so an engine that began and then reported an error would be left running.
    m_core = Core::Started;
    m_host.logEngineEvent(QStringLiteral("native_start_call"), {});
    QElapsedTimer stopwatch;
    stopwatch.start();
    const std::optional<QString> result = api.callStart(config);
    // A null result gets its own text, so an empty error means only one thing to the caller: the
    // engine accepted the configuration.
    const QString error = result ? *result : QStringLiteral("sing-box start returned a null result");
    const QString kind = !result ? QStringLiteral("null") : (error.isEmpty() ? QStringLiteral("empty") : QStringLiteral("error"));
    m_host.logEngineEvent(QStringLiteral("native_start_returned"),
                          {{QStringLiteral("durationMs"), qint64(stopwatch.elapsed())},
                           {QStringLiteral("error"), error},
                           {QStringLiteral("returnKind"), kind}});
    if (!error.isEmpty())
        AppDebugStream() << "[Service][ToggleConnection][Desktop]: Start reported an error:" << error;
    return error;
}

void EngineControl::beginReadiness(const QString &route, bool autoChosen, quint64 attemptGeneration)
{
    auto run = std::make_shared<ReadinessRun>();
    run->route = route;
    run->autoChosen = autoChosen;
    run->generation = attemptGeneration;
    // Copied into the run, so a later change of the timings does not move the deadline of a run
    // under way.
    run->budgetMs = m_timings.readinessBudgetMs;
    run->clock.start();
    m_host.logEngineEvent(QStringLiteral("readiness_begin"), {{QStringLiteral("budgetMs"), m_timings.readinessBudgetMs}});
    // The first check runs right here, so the host may hear of a failure or of readiness before
    // beginReadiness returns.
    runReadiness(run, 0);
}

// One check of the run: confirm the attempt is current, ask the engine's state, try the selector,
// then ask both again, because the request ran a nested event loop. It ends in abandonment,
// failure, readiness or a scheduled next check.
void EngineControl::runReadiness(const std::shared_ptr<ReadinessRun> &run, int index)
{
    const auto abandon = [&](const char *reason) {
        m_host.logEngineEvent(QStringLiteral("readiness_abandoned"),
                              {{QStringLiteral("callbackGeneration"), decimal(run->generation)},
                               {QStringLiteral("retry"), index},
                               {QStringLiteral("reason"), QLatin1String(reason)}},
                              ConnectionDiagnosticDetail::Full);
    };
    if (!m_host.attemptIsCurrent(run->generation) || !m_host.offersRoute(run->route)) {
        abandon("state_or_generation_changed");
        return;
    }
    QString error;
    const bool nativeReady = checkNativeStartupState(error);
    // Only a non-empty error is final. Not ready with an empty error means the engine is still
    // starting, and the run goes on.
    if (!error.isEmpty()) {
        m_host.failAttempt(error);
        return;
    }
    const qint64 remaining = run->remainingMs();
    if (remaining < 1) {
        m_host.failAttempt(nativeReady ? QStringLiteral("VPN service did not accept the selected route")
                                       : QStringLiteral("sing-box did not finish startup within one minute"));
        return;
    }
    // The request may not outlast the budget: with 800 ms left and a cap of 3000 ms it gets 800.
    // At least 1 ms remains here, so the budget cannot bring the limit down to 0, which
    // selectRoute takes as "use the defaults".
    const int requestTimeout = int(qMin<qint64>(remaining, m_timings.selectorTimeoutCapMs));
    m_host.logEngineEvent(QStringLiteral("readiness_attempt"),
                          {{QStringLiteral("retry"), index},
                           {QStringLiteral("remainingMs"), remaining},
                           {QStringLiteral("requestTimeoutMs"), requestTimeout},
                           {QStringLiteral("nativeReady"), nativeReady}});
    // The selector is not contacted until the engine reports ready; otherwise this check only
    // waits for the next one.
    const bool accepted = nativeReady && selectRoute(run->route, requestTimeout);
    m_host.settleAfterSelectorRequest();
    // A disconnection or a new attempt may have run inside the request's nested loop. Without this
    // test the old run could complete or fail an attempt that is no longer its own.
    if (!m_host.attemptIsCurrent(run->generation)) {
        abandon("state_changed_during_selector_request");
        return;
    }
    // The engine can stop while the request blocks, so an accepted route alone does not prove that
    // it still runs.
    const bool readyNow = checkNativeStartupState(error);
    if (!error.isEmpty()) {
        m_host.failAttempt(error);
        return;
    }
    // An acceptance that arrives after the deadline does not count and is failed just below.
    if (accepted && readyNow && !run->expired()) {
        m_host.readinessReached(run->route, run->autoChosen, run->generation);
        return;
    }
    if (run->expired()) {
        AppDebugStream() << "[Service][Connected]: Failed to apply default outbound after startup:" << run->route;
        m_host.failAttempt(QStringLiteral("VPN service did not accept the selected route"));
        return;
    }
    // From the fifth retry on, the index stays at 4, and the delay never exceeds what is left of
    // the budget. With 120 ms left, a 500 ms delay becomes 120, so the next check comes at the
    // deadline and fails the attempt there.
    int delay =
        int(qMin<qint64>(ServiceTimings::delayAt(m_timings.readinessDelaysMs, qMin(index, 4)), run->remainingMs()));
    if (delay < 1)
        delay = 0;
    std::weak_ptr<ReadinessRun> weak = run;
    // With this object as context, the retry is dropped if the engine control is destroyed first.
    // Even a delay of 0 returns to the event loop before the next check.
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, strong = run, weak, index] {
        if (auto current = weak.lock())
            runReadiness(current, index + 1);
    });
}

// ---- The selector request --------------------------------------------------------------------

bool EngineControl::selectRoute(const QString &tag, int timeoutMs)
{
    // Restored rather than cleared: a request may be made from inside another's nested loop.
    const bool wasInFlight = m_selectorInFlight;
    m_selectorInFlight = true;
    const bool accepted = putSelector(tag, timeoutMs);
    // For nested requests the outer one saved false and the inner one saved true, so the flag
    // stays true when the inner one returns and clears only with the outer one.
    m_selectorInFlight = wasInFlight;
    return accepted;
}

bool EngineControl::putSelector(const QString &tag, int timeoutMs)
{
    // Read before the request, because the generation can change in the nested loop and the result
    // has to be recorded under the one it was made in.
    const quint64 requestGeneration = m_host.currentGeneration();
    QElapsedTimer requestTimer;
    requestTimer.start();
    QJsonObject request{{QStringLiteral("requestGeneration"), decimal(requestGeneration)},
                        {QStringLiteral("outbound"), tag},
                        {QStringLiteral("timeoutMs"), timeoutMs},
                        {QStringLiteral("startupVerification"), true}};
    // A tag the host does not offer is refused before the connections are reset or anything is
    // sent.
    if (!m_host.offersRoute(tag)) {
        AppDebugStream() << "Proxy tags does not contain: " << tag;
        m_host.recordSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("tag_not_in_snapshot"));
        return false;
    }
    NetworkHandler::resetConnections();
    const QUrl url(QStringLiteral("http://") + m_controller + QStringLiteral("/proxies/") + m_selectorTag);
    if (!url.isValid()) {
        AppDebugStream() << "[Service][SelectProxy]: " << "Invalid URL constructed from clash_api:" << m_controller;
        m_host.recordSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("invalid_controller_url"));
        return false;
    }
    AppDebugStream() << "[Service][SelectProxy]: " << url.toDisplayString();
    NetworkRequest put = NetworkRequest::put(url);
    put.setJsonBody(QJsonDocument(QJsonObject{{QStringLiteral("name"), tag}}).toJson(QJsonDocument::Compact))
        .setBearerToken(m_secret);
    if (timeoutMs > 0)
        put.setTransferTimeout(0).setAttemptTimeout(timeoutMs);
    try {
        // Failure has two routes: an unsuccessful result is returned and recorded as
        // "not_accepted", while a NetworkError is thrown and recorded as "failed" with its
        // details. Both end in false.
        const NetworkResult result = NetworkHandler::instance().sendBlocking(put);
        NetworkHandler::resetConnections();
        if (result.ok()) {
            AppDebugStream() << "Proxy selected successfully:" << tag;
            m_host.recordSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("accepted"));
            return true;
        }
        AppDebugStream() << "Failed to select " << tag;
        m_host.recordSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("not_accepted"));
        return false;
    } catch (const NetworkError &error) {
        QString termination = error.terminationReason();
        // The error's own reason wins. Only when it is empty is one derived from the code: 4 gives
        // "qt_timeout", 6 gives "network_error".
        if (termination.isEmpty())
            termination = error.qtErrorCode() == 4   ? QStringLiteral("qt_timeout")
                : error.qtErrorCode() == 5 ? QStringLiteral("unattributed_cancellation")
                                           : QStringLiteral("network_error");
        request.insert(QStringLiteral("qtErrorCode"), error.qtErrorCode());
        request.insert(QStringLiteral("httpStatus"), error.httpStatus());
        request.insert(QStringLiteral("error"), error.message());
        request.insert(QStringLiteral("termination"), termination);
        m_host.recordSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("failed"));
        NetworkHandler::resetConnections();
        AppDebugStream() << "Failed to select proxy: qtError=" << error.qtErrorCode()
                         << " httpStatus=" << error.httpStatus() << " detail=" << error.message();
        if (error.isConnectionError())
            AppDebugStream() << "[Service][SelectProxy]: " << "Connection error - is sing-box running?";
        return false;
    }
}

// ---- The stop and its retries ----------------------------------------------------------------

void EngineControl::stop(quint64 teardownGeneration)
{
    // Drops a retry left over from an earlier teardown; the new one counts its attempts from 0.
    m_stopRetry.stop();
    attemptStop(teardownGeneration, 0);
}

// One pass over the teardown: system proxy, engine, cache files. A step that fails schedules the
// next pass, which starts again from the proxy but skips an engine already confirmed as stopped.
void EngineControl::attemptStop(quint64 teardownGeneration, int attempt)
{
    if (!m_host.teardownIsCurrent(teardownGeneration))
        return;
    // Needed when the attempt is not started by the timer itself: scheduleStopRetry ignores a
    // request while the timer is active.
    m_stopRetry.stop();
    m_host.logEngineEvent(QStringLiteral("stop_attempt"), {{QStringLiteral("retry"), attempt}});
    const int next = attempt + 1;
    QString proxyError;
    const bool proxyRestored = SystemProxy::restore(proxyError);
    if (!proxyRestored) {
        m_host.logEngineEvent(QStringLiteral("system_proxy_restore_failed"), {{QStringLiteral("error"), proxyError}});
        // A running engine keeps the system proxy that still points at it working. When the
        // application quits the engine goes anyway, so it is stopped all the same.
        if (!m_host.applicationExiting()) {
            scheduleStopRetry(teardownGeneration, next, proxyError);
            return;
        }
    }
    // Connected overrides NotStarted: a tunnel marked as connected is stopped even if no start was
    // recorded here.
    const bool engineIdle = m_core == Core::NotStarted && !m_host.tunnelConnected();
    // Nothing was started, so there is no engine to stop, and the teardown is confirmed without
    // touching the cache files.
    if (proxyRestored && engineIdle) {
        m_host.teardownConfirmed();
        return;
    }
    if (!engineIdle && m_core != Core::StopConfirmed) {
        const DesktopNativeApi &api = desktopNativeApi();
        if (!api.loadError.isEmpty()) {
            scheduleStopRetry(teardownGeneration, next, api.loadError);
            return;
        }
        QElapsedTimer stopwatch;
        stopwatch.start();
        const std::optional<QString> result = api.callStop();
        const QString stopError = result ? *result : QStringLiteral("sing-box stop returned a null result");
        m_host.logEngineEvent(QStringLiteral("native_stop_returned"),
                              {{QStringLiteral("durationMs"), qint64(stopwatch.elapsed())},
                               {QStringLiteral("error"), stopError}});
        if (!stopError.isEmpty()) {
            scheduleStopRetry(teardownGeneration, next, stopError);
            return;
        }
        QString stateError;
        const int state = nativeLifecycleState(stateError);
        // An empty stop result is not enough when the engine can report its state: 0 confirms the
        // stop, while 1 to 3 mean it is still pending and 4 brings its own text. With -1 there is
        // no status to ask, so the stop result decides.
        if (state != 0 && state != -1) {
            scheduleStopRetry(teardownGeneration, next,
                              stateError.isEmpty() ? QStringLiteral("sing-box native teardown is still pending")
                                                   : stateError);
            return;
        }
        // Recorded before the cache files are removed, so a retry caused by a file still in use
        // does not call stop again.
        m_core = Core::StopConfirmed;
    }
    // Reached only while the application exits: the engine has been dealt with, but the teardown
    // is not confirmed until the proxy is restored too.
    if (!proxyRestored) {
        scheduleStopRetry(teardownGeneration, next, proxyError);
        return;
    }
    if (removeSingBoxCacheFiles())
        m_host.teardownConfirmed();
    else
        scheduleStopRetry(teardownGeneration, next, QStringLiteral("sing-box cache files are still in use"));
}

void EngineControl::scheduleStopRetry(quint64 teardownGeneration, int attempt, const QString &error)
{
    if (!m_host.teardownIsCurrent(teardownGeneration) || m_stopRetry.isActive())
        return;
    // Attempt 0 and retries 1 to 5 make six tries in all; when retry 5 fails it asks for attempt
    // 6, and the teardown is reported as unconfirmed.
    if (attempt > 5) {
        m_host.teardownUnconfirmed(teardownGeneration, error);
        return;
    }
    // Retries count from 1 and the schedule from 0: retry 1 takes entry 0, retry 5 takes entry 4.
    const int delay = ServiceTimings::delayAt(m_timings.stopRetryDelaysMs, attempt - 1);
    if (!error.isEmpty())
        AppDebugStream() << "[Service][Disconnect]: Stop attempt failed; retrying in" << delay << "ms:" << error;
    // The timer's slot takes no arguments, so the teardown and attempt wait in these fields. A
    // single pair is enough, because one retry at most is pending.
    m_retryTeardown = teardownGeneration;
    m_retryAttempt = attempt;
    m_stopRetry.start(delay);
}
