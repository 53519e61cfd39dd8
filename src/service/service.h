#pragma once

#include "service/connectionAttemptLog.h"
#include "service/connectionDiagnostics.h"
#include "service/exitGuard.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class AuthHandler;
class SubscribeHandler;

// Waits and budgets of the connection state machine. The client uses the defaults; tests
// shorten them so that the retry schedules can be watched without waiting for minutes.
struct ServiceTimings
{
    int readinessBudgetMs = 60000;
    int selectorTimeoutCapMs = 5000;
    QList<int> readinessDelaysMs{600, 1400, 3000, 5000, 8000};
    QList<int> stopRetryDelaysMs{250, 750, 1500, 3000, 5000};
    int routeRecoveryMs = 75000;
    // How often the engine's state is read while connected (never while idle).
    int engineWatchIntervalMs = 2000;

    // The wait at index of a schedule: the last entry repeats, an empty schedule waits 0.
    static int delayAt(const QList<int> &delays, int index)
    {
        return delays.isEmpty() ? 0 : delays.at(qBound(0, index, int(delays.size()) - 1));
    }
};

// The VPN connection controller: prepares a configuration for the chosen subscription and
// route, starts and stops the engine library, selects the route through the engine's
// control interface, points the system proxy at the engine (unless TUN mode is on), carries a
// pending connection across an elevated relaunch and records every step as a diagnostic
// line. Published to the QML as "service". Everything runs on the GUI thread; the selector
// request waits in a nested event loop, which is what the pending flags and the generation
// counters guard against. The engine's start, readiness and selector are in serviceEngine.cpp,
// the stop and teardown in serviceTeardown.cpp, TUN mode, privileges and the pending connection
// in servicePrivileges.cpp; the attempt log, the pending-connection store and the exit guard are
// classes of their own.
class service : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnectedState NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY connectionTransitionChanged)
    Q_PROPERTY(bool isDisconnecting READ isDisconnecting NOTIFY connectionTransitionChanged)
    Q_PROPERTY(bool connectionTransitionActive READ connectionTransitionActive NOTIFY connectionTransitionChanged)
    Q_PROPERTY(bool connectionCleanupRequired READ connectionCleanupRequired NOTIFY connectionCleanupRequiredChanged)
    Q_PROPERTY(bool isExiting READ isExiting NOTIFY applicationExitStateChanged)
    Q_PROPERTY(QStringList proxyTags READ proxyTagList NOTIFY proxyTagsChanged)
    Q_PROPERTY(QString selectedSubscription READ selectedSubscriptionUrl NOTIFY selectedSubscriptionChanged)
    Q_PROPERTY(QString connectedSubscription READ connectedSubscriptionUrl NOTIFY connectedSubscriptionChanged)
    Q_PROPERTY(qlonglong connectedSubscriptionId READ connectedSubscriptionIdValue NOTIFY connectedSubscriptionChanged)
    Q_PROPERTY(QString connectedSubscriptionIdString READ connectedSubscriptionIdString NOTIFY
                   connectedSubscriptionChanged)
    Q_PROPERTY(QString selectedProxy READ selectedProxyTag NOTIFY selectedProxyChanged)
    Q_PROPERTY(bool autoRoute READ isAutoRoute NOTIFY autoRouteChanged)
    Q_PROPERTY(bool tunEnabled READ isTunEnabled WRITE setTunEnabled NOTIFY tunEnabledChanged)
    Q_PROPERTY(bool hasPrivileges READ hasPrivileges NOTIFY hasPrivilegesChanged)
    Q_PROPERTY(bool canRequestPrivileges READ canRequestPrivileges CONSTANT)
    Q_PROPERTY(QString elevationExplanation READ elevationExplanation CONSTANT)
    Q_PROPERTY(bool usesNativeVpnApi READ usesNativeVpnApi CONSTANT)
    Q_PROPERTY(bool requiresPasswordInput READ requiresPasswordInput CONSTANT)
    Q_PROPERTY(bool isUploadingLogs READ isUploadingLogsState NOTIFY isUploadingLogsChanged)
    Q_PROPERTY(int localProxyPort READ localProxyPortValue NOTIFY localProxyPortChanged)

public:
    // The client's controller, bound to AuthHandler::instance() and SubscribeHandler::instance().
    explicit service(QObject *parent = nullptr);
    // Bound to the given account and subscription holders (tests).
    service(AuthHandler &auth, SubscribeHandler &subscribe, QObject *parent = nullptr);
    ~service() override;

    // Set by the application updater while it installs; it blocks new connections.
    bool updateInstalling = false;

    bool isConnectedState() const { return isConnected; }
    bool isConnecting() const
    {
        return (transition == Transition::Connecting || elevationPending) && transition != Transition::Disconnecting;
    }
    bool isDisconnecting() const { return transition == Transition::Disconnecting; }
    bool connectionTransitionActive() const
    {
        return transition != Transition::None || elevationPending || exitGuard.isExiting();
    }
    bool connectionCleanupRequired() const { return cleanupRequired; }
    bool isExiting() const { return exitGuard.isExiting(); }
    QStringList proxyTagList() const { return proxyTags; }
    QString selectedSubscriptionUrl() const { return selectedSubscription; }
    QString connectedSubscriptionUrl() const { return connectedSubscription; }
    qlonglong connectedSubscriptionIdValue() const { return connectedSubscriptionId; }
    QString connectedSubscriptionIdString() const;
    QString selectedProxyTag() const { return selectedProxy; }
    bool isAutoRoute() const { return autoRoute; }
    bool isTunEnabled() const { return tunEnabled; }
    void setTunEnabled(bool enabled);
    bool hasPrivileges() const;
    bool canRequestPrivileges() const;
    QString elevationExplanation() const;
    bool usesNativeVpnApi() const;
    bool requiresPasswordInput() const;
    bool isUploadingLogsState() const { return isUploadingLogs; }
    int localProxyPortValue() const { return localProxyPort; }

    // Seams for tests and start-up.
    void setTimings(const ServiceTimings &timings) { this->timings = timings; }
    // The controller's own view of what it prepared (diagnostics and tests).
    QJsonObject preparedConfiguration() const { return preparedConfig; }
    QString controllerAddress() const { return controller; }

    QString checkConnectionPreconditions() const;
    QString currentSubscriptionUrl() const;
    bool beginConnectionAttempt(qint64 subscriptionId);
    bool prepareCurrentConfig(const QString &requestedRoute);

    void logConnectionEvent(const QString &event, QJsonObject details,
                            ConnectionDiagnosticDetail detail = ConnectionDiagnosticDetail::Compact) const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void ToggleConnection();
    void forceDisconnect(const QString &source);
    void forceDisconnect();
    void LoadSubscription(const QString &subUrl);
    bool selectProxy(const QString &tag);
    bool selectProxyAuto(const QString &tag);
    bool selectSubscription(const QString &name);
    bool selectSubscriptionRoute(const QString &name, const QString &tag, bool asAuto);
    bool requestPrivileges();
    bool requestPrivilegesWithPassword(const QString &password);
    void preparePendingConnection(const QString &subUrl, const QString &tag, bool asAuto);
    void preparePendingConnection(const QString &subUrl, const QString &tag);
    void preparePendingConnection(const QString &subUrl);
    void clearPendingConnection();
    bool resumePendingConnection();
    void moveApplicationToBackground();
    void uploadLogs();
    void recordConnectionFailurePopup(const QString &source, const QString &reasonCode);

signals:
    void isUploadingLogsChanged();
    void logUploadSucceeded();
    void logUploadFailed(QString reason, int retryAfterSeconds);
    void isConnectedChanged();
    void connectionTransitionChanged();
    void connectionCleanupRequiredChanged();
    void applicationExitStateChanged();
    void applicationExitBlocked();
    // The exit goes ahead with the system proxy not yet put back; the next start retries.
    void applicationExitCleanupPending();
    void proxyTagsChanged();
    void selectedSubscriptionChanged();
    void connectedSubscriptionChanged();
    void selectedProxyChanged();
    void autoRouteChanged();
    void tunEnabledChanged();
    void hasPrivilegesChanged();
    void localProxyPortChanged();
    void pendingConnectionResumeStarted(QString subscriptionUrl);
    void connectionFailed(QString error);

private:
    class ReadinessRun;

    void construct();
    void removeLegacyServiceSettings();
    bool removeLegacyConfigurationFiles();
    void resetAttemptSelection();
    bool hasConnectionWork() const;
    void finishDeferredTransitionReset();
    void setConnected(bool value);
    void setAutoRoute(bool value);
    void setSelectedProxy(const QString &value);
    void settleTransitionAfterTeardown();
    void setCleanupRequired(bool value);
    void setProxyTags(const QStringList &value);
    void setSelectedSubscription(const QString &value);
    void handleConnectionValidationSnapshotUpdated();
    void resetIdleSelection();
    void handleLoginStateChanged();

    // Start and readiness.
    void toggleConnectionDesktop();
    void failActiveConnection(const QString &reason);
    void applyConnectedState();
    void chooseDefaultOutboundAfterConnect(quint64 attemptGeneration);
    void runReadiness(const std::shared_ptr<ReadinessRun> &run, int index);
    void completeConnectionStartup(bool autoChosen);
    void watchEngineWhileConnected();
    bool pushProxySelection(const QString &tag, bool applySelection, int timeoutMs);
    bool applyRouteSwitch(const QString &tag, bool automatic);

    // Teardown and exit.
    void requestDisconnect(const QString &source);
    void attemptStop(quint64 gen, int attempt);
    void scheduleDisconnectRetry(quint64 gen, int attempt, const QString &error);
    void finishFailedDisconnect(quint64 gen, const QString &error);
    void applyDisconnectedState();
    void beginApplicationExit();

    // The elevation for TUN mode, refused while a connection is active or changing; `how` ends the log line.
    bool requestElevation(const QString &logPrefix, const QString &how,
                          const std::function<bool(const QString &reason)> &request);

    // Selection.
    bool selectSubscriptionImpl(const QString &name, const QString &tag, bool asAuto);
    bool logOperationRejected(const QString &operation, const QString &reasonCode, QJsonObject &details) const;
    bool logOperationRejected(const QString &operation, const QString &reasonCode) const;
    QJsonObject buildPreparedConfig(const QJsonArray &fromOutbounds, const QStringList &tags,
                                    const QString &selectorDefault) const;

    // Diagnostics.
    void beginAttemptRecord(const QString &source);
    void finishAttemptRecord(const QString &outcome, const QString &reason);
    void logSelectorResult(QJsonObject request, quint64 requestGeneration, const QElapsedTimer &requestTimer,
                           const QString &result);

    AuthHandler &auth;
    SubscribeHandler &subscribe;
    ServiceTimings timings;

    bool isConnected = false;
    bool tunEnabled = false;
    bool autoRoute = false;
    bool isUploadingLogs = false;
    QJsonObject preparedConfig;
    QString selectedSubscription;
    QString connectedSubscription;
    qint64 connectedSubscriptionId = 0;
    QString preparedSubscription;
    qint64 preparedSubscriptionId = 0;
    QString preparedRoute;
    bool preparedAuto = false;
    quint64 generation = 0;
    quint64 connectedStateGeneration = 0;
    quint64 disconnectGeneration = 0;
    bool attemptPrepared = false;
    // Whether an attempt is starting or a teardown is under way; never both.
    enum class Transition { None, Connecting, Disconnecting };
    Transition transition = Transition::None;
    bool stopRetryPending = false;
    bool cleanupRequired = false;
    bool coreStartIssued = false;
    bool coreStopConfirmed = false;
    bool selectorPending = false;
    bool transitionResetPending = false;
    bool elevationPending = false;
    // Reads the engine's state now and then while connected, so an engine that fails or stops
    // on its own ends the connection.
    QTimer engineWatch;
    QJsonArray outbounds;
    QStringList proxyTags;
    QString controller;
    QString controllerSecret;
    ConnectionAttemptLog attemptLog;
    ExitGuard exitGuard{[this] { return hasConnectionWork(); }};
    int localProxyPort = 1080;
    QString selectorTag = QStringLiteral("proxy");
    QString selectedProxy;
    QString configDefaultRoute;
};

// True for a supported route tag, or one that names a VIP or FREE route in any letter case.
bool isAutoSelectableRouteTag(const QString &tag);
