#pragma once

#include "service/connectionDiagnostics.h"
#include "service/serviceTimings.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// The connection controller's side of the engine library: the start call, the readiness runs
// that wait until the engine is up and its selector has taken the route, the selector request
// on the engine's control interface, and a teardown's stop attempts with their retries. It owns
// what only the engine needs: the control address and secret, what the engine was last told,
// the selector request in flight, the readiness run and the stop retry. The controller keeps its
// phase, its signals and what a failure or the end of a teardown means; the engine control asks
// and tells it through Host. Everything runs on the GUI thread.
class EngineControl : public QObject
{
    Q_OBJECT

public:
    // The engine as the controller last left it:
    //   NotStarted --start()--> Started --stop confirmed--> StopConfirmed --reset()--> NotStarted
    // A failed start stays Started (the engine may have begun), so the teardown stops it. A
    // teardown that stays unconfirmed keeps Started or StopConfirmed: the next one then knows
    // whether the engine still has to be stopped or only the rest has to be cleaned up.
    enum class Core { NotStarted, Started, StopConfirmed };

    // The controller's answers and reactions (the `service`).
    class Host
    {
    public:
        virtual void logEngineEvent(const QString &event, QJsonObject details,
                                    ConnectionDiagnosticDetail detail = ConnectionDiagnosticDetail::Compact) const = 0;
        // The controller's generation of attempts and selections now.
        virtual quint64 currentGeneration() const = 0;
        // Records one selector request's result with the generation it was made in.
        virtual void recordSelectorResult(QJsonObject request, quint64 requestGeneration,
                                          const QElapsedTimer &requestTimer, const QString &result) = 0;
        // Whether tag is one of the routes the selector may switch between.
        virtual bool offersRoute(const QString &tag) const = 0;
        // Whether the attempt of generation is still connecting.
        virtual bool attemptIsCurrent(quint64 generation) const = 0;
        // After every readiness check and route request: a teardown that ended while the request
        // was in flight may now clear its transition.
        virtual void settleAfterSelectorRequest() = 0;
        // The readiness run failed the attempt.
        virtual void failAttempt(const QString &reason) = 0;
        // The engine runs and its selector took route; the attempt of generation may complete.
        virtual void readinessReached(const QString &route, bool autoChosen, quint64 generation) = 0;
        // Whether the teardown of teardownGeneration is still the one running.
        virtual bool teardownIsCurrent(quint64 teardownGeneration) const = 0;
        virtual bool tunnelConnected() const = 0;
        // The teardown is the application's exit: the engine is stopped even while the system
        // proxy cannot be put back.
        virtual bool applicationExiting() const = 0;
        // Everything is put back and stopped.
        virtual void teardownConfirmed() = 0;
        // The last stop attempt failed with error.
        virtual void teardownUnconfirmed(quint64 teardownGeneration, const QString &error) = 0;

    protected:
        ~Host() = default;
    };

    // timings outlives the engine control and may change between attempts.
    EngineControl(Host &host, const ServiceTimings &timings, QObject *parent = nullptr);
    ~EngineControl() override;

    // The engine's control interface: "host:port" (replaced at every attempt), its bearer secret
    // (made once, never stored) and the selector the configuration names.
    QString controllerAddress() const { return m_controller; }
    void setControllerAddress(const QString &address) { m_controller = address; }
    QString controllerSecret() const { return m_secret; }
    QString selectorTag() const { return m_selectorTag; }

    Core core() const { return m_core; }
    bool startIssued() const { return m_core != Core::NotStarted; }
    bool stopConfirmed() const { return m_core == Core::StopConfirmed; }
    // Forgets the engine after a confirmed teardown.
    void reset();

    // A blocking selector request is in flight: its nested event loop may run anything meanwhile.
    bool selectorInFlight() const { return m_selectorInFlight; }

    // The start call with the configuration text; empty when the engine accepted it and starts.
    // A library that did not load is reported without a call, and the engine stays NotStarted.
    QString start(const QByteArray &config);

    // Waits until the engine runs and its selector accepts route, within the readiness budget.
    void beginReadiness(const QString &route, bool autoChosen, quint64 attemptGeneration);

    // Puts the selector on tag (blocking, in a nested event loop); a timeoutMs of 0 keeps the
    // request's default limits. True when the engine accepted.
    bool selectRoute(const QString &tag, int timeoutMs);

    // The first stop attempt of the teardown teardownGeneration: the system proxy is put back,
    // the engine stopped until it reports stopped and its cache files removed, retried on the
    // stop schedule. Outside an exit a system proxy that cannot be put back keeps the engine up.
    void stop(quint64 teardownGeneration);

private:
    class ReadinessRun;

    void runReadiness(const std::shared_ptr<ReadinessRun> &run, int index);
    bool putSelector(const QString &tag, int timeoutMs);
    void attemptStop(quint64 teardownGeneration, int attempt);
    void scheduleStopRetry(quint64 teardownGeneration, int attempt, const QString &error);

    Host &m_host;
    const ServiceTimings &m_timings;
    QString m_controller;
    QString m_secret;
    QString m_selectorTag = QStringLiteral("proxy");
    Core m_core = Core::NotStarted;
    bool m_selectorInFlight = false;
    // The scheduled stop retry (its teardown and attempt): a retry is pending while it runs.
    QTimer m_stopRetry;
    quint64 m_retryTeardown = 0;
    int m_retryAttempt = 0;
};
