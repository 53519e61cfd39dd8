#pragma once

#include "service/connectionAttemptLog.h"
#include "service/connectionDiagnostics.h"
#include "service/connectionPhase.h"
#include "service/engineControl.h"
#include "service/exitGuard.h"
#include "service/routeSelection.h"
#include "service/serviceTimings.h"
#include "service/tunElevation.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class AuthHandler;
class SubscribeHandler;

// The VPN connection controller: prepares a configuration for the chosen subscription and
// route, starts and stops the engine library, selects the route through the engine's
// control interface, points the system proxy at the engine (unless TUN mode is on), carries a
// pending connection across an elevated relaunch and records every step as a diagnostic
// line. Published to the QML as "service". Everything runs on the GUI thread; the selector
// request waits in a nested event loop, which is what the phase and the generation counters
// guard against. The controller decides; its collaborators own the state: the phase and the
// outcome of the last transition are ConnectionPhase's; the engine calls, the readiness runs,
// the selector request and the stop retries EngineControl's; the routes and the prepared attempt
// RouteSelection's; the privileges and the elevated relaunch TunElevation's; the attempt log, the
// pending-connection store and the exit guard are classes of their own. What the controller does
// with the engine (the start, the teardown and the exit) is in serviceConnection.cpp.
class service : public QObject, private EngineControl::Host, private RouteSelection::Host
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

    bool isConnectedState() const { return connection.connected(); }
    bool isConnecting() const
    {
        return (connection.phase() == Phase::Connecting || elevation.pending()) && !isDisconnecting();
    }
    bool isDisconnecting() const { return connection.disconnecting(); }
    bool connectionTransitionActive() const
    {
        return connection.phase() != Phase::Idle || elevation.pending() || exitGuard.isExiting();
    }
    bool connectionCleanupRequired() const { return connection.cleanupRequired(); }
    bool isExiting() const { return exitGuard.isExiting(); }
    QStringList proxyTagList() const { return routes.tags(); }
    QString selectedSubscriptionUrl() const { return routes.subscription(); }
    QString connectedSubscriptionUrl() const { return connectedSubscription; }
    qlonglong connectedSubscriptionIdValue() const { return connectedSubscriptionId; }
    QString connectedSubscriptionIdString() const;
    QString selectedProxyTag() const { return routes.route(); }
    bool isAutoRoute() const { return routes.automatic(); }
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
    QJsonObject preparedConfiguration() const { return routes.preparedConfig(); }
    QString controllerAddress() const { return engine.controllerAddress(); }

    QString checkConnectionPreconditions() const;
    QString currentSubscriptionUrl() const;
    bool beginConnectionAttempt(qint64 subscriptionId);
    bool prepareCurrentConfig(const QString &requestedRoute);

    void logConnectionEvent(const QString &event, QJsonObject details,
                            ConnectionDiagnosticDetail detail = ConnectionDiagnosticDetail::Compact) const;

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
    // The exit goes ahead although the teardown was not confirmed; with systemProxyPending the
    // system proxy is not yet put back and the next start retries.
    void applicationExitCleanupPending(bool systemProxyPending);
    void proxyTagsChanged();
    void selectedSubscriptionChanged();
    void connectedSubscriptionChanged();
    void selectedProxyChanged();
    void autoRouteChanged();
    void tunEnabledChanged();
    void hasPrivilegesChanged();
    void localProxyPortChanged();
    void pendingConnectionResumeStarted(QString subscriptionUrl);
    // A code the QML turns into its message (vpn_connection_failed, vpn_disconnect_failed, the
    // subscription's issue codes), or the engine's own reason for a failed attempt, which the
    // QML keeps out of sight behind the generic connection failure.
    void connectionFailed(QString error);

private:
    void construct();
    void removeLegacyServiceSettings();
    bool removeLegacyConfigurationFiles();
    bool hasConnectionWork() const;
    void finishDeferredTransitionReset();
    void settleTransitionAfterTeardown();
    void handleConnectionValidationSnapshotUpdated();
    void resetIdleSelection();
    void handleLoginStateChanged();

    // Start and readiness.
    void toggleConnectionDesktop();
    void failActiveConnection(const QString &reason);
    void applyConnectedState();
    void chooseDefaultOutboundAfterConnect(quint64 attemptGeneration);
    void completeConnectionStartup(bool autoChosen);
    void watchEngineWhileConnected();
    bool applyRouteSwitch(const QString &tag, bool automatic);

    // Teardown and exit.
    void requestDisconnect(const QString &source);
    void finishFailedDisconnect(quint64 gen, const QString &error);
    void applyDisconnectedState();
    void beginApplicationExit();

    // Elevation for TUN mode is refused while a connection is active or changing.
    bool mayRequestElevation() const;

    // Selection.
    bool selectSubscriptionImpl(const QString &name, const QString &tag, bool asAuto);
    bool logOperationRejected(const QString &operation, const QString &reasonCode, QJsonObject details = {}) const;

    // Diagnostics.
    void beginAttemptRecord(const QString &source);
    void finishAttemptRecord(const QString &outcome, const QString &reason);
    void logSelectorResult(QJsonObject request, quint64 requestGeneration, const QElapsedTimer &requestTimer,
                           const QString &result);

    // What the engine control asks and tells (EngineControl::Host).
    void logEngineEvent(const QString &event, QJsonObject details, ConnectionDiagnosticDetail detail) const override;
    quint64 currentGeneration() const override { return generation; }
    void recordSelectorResult(QJsonObject request, quint64 requestGeneration, const QElapsedTimer &requestTimer,
                              const QString &result) override;
    bool offersRoute(const QString &tag) const override { return routes.tags().contains(tag); }
    bool attemptIsCurrent(quint64 attemptGeneration) const override;
    void settleAfterSelectorRequest() override { finishDeferredTransitionReset(); }
    void failAttempt(const QString &reason) override { failActiveConnection(reason); }
    void readinessReached(const QString &route, bool autoChosen, quint64 attemptGeneration) override;
    bool teardownIsCurrent(quint64 teardownGeneration) const override;
    bool tunnelConnected() const override { return connection.connected(); }
    bool applicationExiting() const override { return exitGuard.isExiting(); }
    void teardownConfirmed() override { applyDisconnectedState(); }
    void teardownUnconfirmed(quint64 teardownGeneration, const QString &error) override
    {
        finishFailedDisconnect(teardownGeneration, error);
    }

    // What the route selection asks (RouteSelection::Host).
    QJsonObject buildConfiguration(const QJsonArray &fromOutbounds, const QStringList &tags,
                                   const QString &selectorDefault) const override;
    bool rejectOperation(const QString &operation, const QString &reasonCode, QJsonObject details) const override
    {
        return logOperationRejected(operation, reasonCode, std::move(details));
    }

    bool hasPreparedAttempt() const { return routes.hasPreparedAttempt(); }

    AuthHandler &auth;
    SubscribeHandler &subscribe;
    ServiceTimings timings;

    using Phase = ConnectionPhase::Phase;
    ConnectionPhase connection;
    bool tunEnabled = false;
    bool isUploadingLogs = false;
    QString connectedSubscription;
    qint64 connectedSubscriptionId = 0;
    quint64 generation = 0;
    quint64 connectedStateGeneration = 0;
    quint64 disconnectGeneration = 0;
    // Reads the engine's state now and then while connected, so an engine that fails or stops
    // on its own ends the connection.
    QTimer engineWatch;
    RouteSelection routes{*this, subscribe};
    TunElevation elevation;
    ConnectionAttemptLog attemptLog;
    ExitGuard exitGuard{[this] { return hasConnectionWork(); }};
    int localProxyPort = 1080;
    // Declared last: its host is the whole controller.
    EngineControl engine{*this, timings};
};


