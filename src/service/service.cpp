#include "service/service.h"

#include "config/appConfig.h"
#include "config/configBuilder.h"
#include "logger/logger.h"
#include "foundation/appSettings.h"
#include "network/networkHandler.h"
#include "platform/privilege.h"
#include "platform/systemProxy.h"
#include "service/pendingConnectionStore.h"
#include "subscription/subscription.h"
#include "utils/utils.h"
#include "zezova/authHandler.h"
#include "zezova/routeTag.h"
#include "zezova/subscribeHandler.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <memory>

namespace {

const QString kServiceGroup = QStringLiteral("Service");

} // namespace

service::service(QObject *parent)
    : service(AuthHandler::instance(), SubscribeHandler::instance(), parent)
{
}

service::service(AuthHandler &auth, SubscribeHandler &subscribe, QObject *parent)
    : QObject(parent)
    , auth(auth)
    , subscribe(subscribe)
    , attemptLog([this](const QString &event, QJsonObject details, ConnectionDiagnosticDetail detail) {
        logConnectionEvent(event, std::move(details), detail);
    })
{
    construct();
}

service::~service() = default;

void service::construct()
{
    removeLegacyServiceSettings();
    connect(this, &service::connectionFailed, this, [this](const QString &error) {
        logConnectionEvent(QStringLiteral("failure_signal"), {{QStringLiteral("reason"), error}},
                           ConnectionDiagnosticDetail::Full);
    });
    if (QCoreApplication *app = QCoreApplication::instance())
        exitGuard.watch(app);
    connect(&connection, &ConnectionPhase::transitionChanged, this, &service::connectionTransitionChanged);
    connect(&connection, &ConnectionPhase::connectedChanged, this, &service::isConnectedChanged);
    connect(&connection, &ConnectionPhase::cleanupRequiredChanged, this, &service::connectionCleanupRequiredChanged);
    connect(&elevation, &TunElevation::pendingChanged, this, &service::connectionTransitionChanged);
    connect(&elevation, &TunElevation::privilegesRequested, this, &service::hasPrivilegesChanged);
    connect(&routes, &RouteSelection::tagsChanged, this, &service::proxyTagsChanged);
    connect(&routes, &RouteSelection::subscriptionChanged, this, &service::selectedSubscriptionChanged);
    connect(&routes, &RouteSelection::routeChanged, this, &service::selectedProxyChanged);
    connect(&routes, &RouteSelection::automaticChanged, this, &service::autoRouteChanged);
    connect(&engineWatch, &QTimer::timeout, this, &service::watchEngineWhileConnected);
    connect(&exitGuard, &ExitGuard::quitRequested, this, &service::beginApplicationExit);
    connect(&exitGuard, &ExitGuard::quitting, this,
            [this] { logConnectionEvent(QStringLiteral("application_exit_ready"), {}); });
    for (auto signal : {&service::connectionTransitionChanged, &service::isConnectedChanged,
                        &service::connectionCleanupRequiredChanged})
        connect(this, signal, &exitGuard, &ExitGuard::scheduleIfIdle, Qt::QueuedConnection);

    bool dataDirectoryReady = true;
    try {
        appDataDirectory();
    } catch (const std::exception &error) {
        AppDebugStream() << "[Service][Constructor]: " << error.what();
        dataDirectoryReady = false;
    }
    if (dataDirectoryReady) {
        removeLegacyConfigurationFiles();
        tunEnabled = AppConfig::instance().tunEnabled();
        connection.assignCleanupRequired(SystemProxy::hasRecoveryRecord());
    }
    // Made even without a data directory: signing out must always tear the tunnel down.
    connect(&subscribe, &SubscribeHandler::connectionValidationSnapshotUpdated, this,
            &service::handleConnectionValidationSnapshotUpdated);
    connect(&auth, &AuthHandler::sessionGenerationChanged, this, &service::resetIdleSelection);
    connect(&auth, &AuthHandler::isLoggedInChanged, this, &service::handleLoginStateChanged);
}

void service::removeLegacyServiceSettings()
{
    QSettings settings = appSettings();
    settings.beginGroup(kServiceGroup);
    settings.remove(QStringLiteral("clashSecret"));
    settings.remove(QStringLiteral("runtimeVersion"));
    settings.remove(QStringLiteral("tunnelRecoveryRequired"));
    PendingConnectionStore::removeLegacy(settings);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        Logger() << "[Service] Unable to remove legacy settings, status=" << int(settings.status());
}

bool service::removeLegacyConfigurationFiles()
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    bool ok = true;
    for (const char *name : {"config.json", "db/app.db", "db/app.db-journal", "db/app.db-wal", "db/app.db-shm"}) {
        QFile file(directory + QLatin1Char('/') + QLatin1String(name));
        if (file.exists() && !file.remove()) {
            Logger() << "[Service][Config]: Cannot remove legacy configuration file:" << file.fileName()
                     << file.errorString();
            ok = false;
        }
    }
    return ok;
}

QString service::connectedSubscriptionIdString() const
{
    return connectedSubscriptionId > 0 ? QString::number(connectedSubscriptionId) : QString();
}

bool service::hasPrivileges() const
{
    return elevation.hasPrivileges();
}

bool service::canRequestPrivileges() const
{
    return elevation.canRequestPrivileges();
}

QString service::elevationExplanation() const
{
    return elevation.elevationExplanation();
}

bool service::usesNativeVpnApi() const
{
    return elevation.usesNativeVpnApi();
}

bool service::requiresPasswordInput() const
{
    return elevation.requiresPasswordInput();
}

// ---- State helpers -------------------------------------------------------------------------

QString service::checkConnectionPreconditions() const
{
    if (exitGuard.isExiting() || updateInstalling)
        return QStringLiteral("application_exiting");
    if (auth.isLoggedIn() && subscribe.hasFetchedNodes()) {
        const QString selected = routes.subscription();
        const qint64 id = hasPreparedAttempt() && selected == routes.preparedSubscription()
            ? routes.preparedSubscriptionId()
            : subscribe.subscriptionIdForUrl(selected);
        return subscribe.connectionUsabilityIssueForSubscription(selected, id);
    }
    return QStringLiteral("subscription_verify_failed");
}

QString service::currentSubscriptionUrl() const
{
    return connection.connected() && !connectedSubscription.isEmpty() ? connectedSubscription : routes.subscription();
}

bool service::hasConnectionWork() const
{
    return connection.active() || hasPreparedAttempt() || engine.startIssued() || engine.selectorInFlight();
}

void service::finishDeferredTransitionReset()
{
    connection.finishSettling(engine.selectorInFlight());
}

void service::settleTransitionAfterTeardown()
{
    connection.settleAfterTeardown(engine.selectorInFlight());
}

void service::handleConnectionValidationSnapshotUpdated()
{
    if (isDisconnecting())
        return;
    QString url;
    qint64 id = 0;
    if (connection.connected()) {
        url = connectedSubscription;
        id = connectedSubscriptionId;
    } else if (connection.phase() == Phase::Connecting) {
        url = routes.preparedSubscription();
        id = routes.preparedSubscriptionId();
    } else {
        return;
    }
    const QString code = subscribe.connectionTerminationIssueForSubscription(url, id);
    if (code != QLatin1String("subscription_expired") && code != QLatin1String("no_remaining_traffic"))
        return;
    AppDebugStream() << "[Service][SubscriptionHealth]: Disconnecting active tunnel:" << code;
    requestDisconnect(QStringLiteral("subscription_health:") + code);
    if (!connection.connected() || isDisconnecting())
        emit connectionFailed(code);
}

void service::resetIdleSelection()
{
    if (connection.active() || engine.startIssued() || engine.selectorInFlight())
        return;
    if (routes.empty())
        return;
    ++generation;
    routes.clear();
}

void service::handleLoginStateChanged()
{
    if (!auth.isLoggedIn()) {
        clearPendingConnection();
        requestDisconnect(QStringLiteral("auth_lost"));
    }
    resetIdleSelection();
}

void service::uploadLogs()
{
    if (isUploadingLogs)
        return;
    isUploadingLogs = true;
    emit isUploadingLogsChanged();
    ::uploadLogs(this, [this](LogUploadOutcome outcome, int retryAfterSeconds) {
        isUploadingLogs = false;
        emit isUploadingLogsChanged();
        switch (outcome) {
        case LogUploadOutcome::Success:
            emit logUploadSucceeded();
            break;
        case LogUploadOutcome::NoLogs:
            emit logUploadFailed(QStringLiteral("no_logs"), 0);
            break;
        case LogUploadOutcome::NotLoggedIn:
            emit logUploadFailed(QStringLiteral("not_logged_in"), 0);
            break;
        case LogUploadOutcome::RateLimited:
            emit logUploadFailed(QStringLiteral("rate_limited"), retryAfterSeconds);
            break;
        case LogUploadOutcome::Failed:
            emit logUploadFailed(QStringLiteral("failed"), 0);
            break;
        }
    });
}

void service::moveApplicationToBackground()
{
}

// ---- Subscription and route selection ------------------------------------------------------

QJsonObject service::buildConfiguration(const QJsonArray &fromOutbounds, const QStringList &tags,
                                        const QString &selectorDefault) const
{
    // The outbounds come from the share-link builders or the subscription store, both of
    // which register their sensitive values.
    return buildConfig(fromOutbounds, tags, engine.controllerAddress(), engine.controllerSecret(), engine.selectorTag(),
                       tunEnabled, selectorDefault, localProxyPort, OutboundValues::AlreadyRegistered);
}

bool service::logOperationRejected(const QString &operation, const QString &reasonCode, QJsonObject details) const
{
    details.insert(QStringLiteral("operation"), operation);
    details.insert(QStringLiteral("reasonCode"), reasonCode);
    logConnectionEvent(QStringLiteral("operation_rejected"), details, ConnectionDiagnosticDetail::Full);
    return false;
}

bool service::selectSubscription(const QString &name)
{
    return selectSubscriptionImpl(name, QString(), false);
}

bool service::selectSubscriptionRoute(const QString &name, const QString &tag, bool asAuto)
{
    if (tag.isEmpty())
        return logOperationRejected(QStringLiteral("select_subscription_route"), QStringLiteral("empty_requested_route"));
    return selectSubscriptionImpl(name, tag, asAuto);
}

bool service::selectSubscriptionImpl(const QString &name, const QString &tag, bool asAuto)
{
    const QString prefix = QStringLiteral("[Service][SelectSubscription]: ");
    const QString operation = QStringLiteral("select_subscription");
    if (exitGuard.isExiting() || elevation.pending() || connection.busy()
        || engine.selectorInFlight()) {
        AppDebugStream() << prefix << "Connection transition already in progress";
        return logOperationRejected(operation, QStringLiteral("connection_state_guard"));
    }
    if (connection.connected()) {
        AppDebugStream() << prefix << "Cannot replace subscription while connected";
        return logOperationRejected(operation, QStringLiteral("already_connected"));
    }
    return routes.select(name, tag, asAuto);
}

bool service::prepareCurrentConfig(const QString &requestedRoute)
{
    return routes.prepareConfiguration(requestedRoute);
}

void service::LoadSubscription(const QString &subUrl)
{
    const QString prefix = QStringLiteral("[Service][LoadSubscription]: ");
    NetworkResult result;
    try {
        result = NetworkHandler::instance().sendBlocking(NetworkRequest::get(QUrl(subUrl, QUrl::TolerantMode)));
    } catch (const NetworkError &error) {
        AppDebugStream() << prefix << "Failed to load subscription: qtError=" << error.qtErrorCode()
                         << " httpStatus=" << error.httpStatus() << " detail=" << error.message();
        if (error.isTimeout())
            AppDebugStream() << prefix << "Request timed out";
        else if (error.isConnectionError())
            AppDebugStream() << prefix << "Connection error";
        return;
    }
    routes.loadShareLinks(subUrl, result.body);
}

// ---- TUN mode, privileges and the pending connection -------------------------------------

void service::setTunEnabled(bool enabled)
{
    if (enabled == tunEnabled)
        return;
    QJsonObject details{{QStringLiteral("requestedTun"), enabled}};
    const QString operation = QStringLiteral("set_tunnel_mode");
    if (exitGuard.isExiting() || elevation.pending() || connection.active()
        || engine.selectorInFlight()) {
        Logger() << "[Service] Cannot change tunnel mode while the VPN is active or transitioning";
        logOperationRejected(operation, QStringLiteral("connection_state_guard"), details);
        return;
    }
    if (enabled && !elevation.hasPrivileges()) {
        Logger() << "[Service] TUN mode requested but no privileges";
        logOperationRejected(operation, QStringLiteral("privileges_required"), details);
        return;
    }
    const bool old = tunEnabled;
    tunEnabled = enabled;
    const QString failure = routes.prepareAgain();
    if (!failure.isEmpty()) {
        tunEnabled = old;
        Logger() << "[Service] Failed to update config for tunnel mode";
        logOperationRejected(operation, failure, details);
        return;
    }
    emit tunEnabledChanged();
}

bool service::mayRequestElevation() const
{
    return !(exitGuard.isExiting() || updateInstalling || elevation.pending() || connection.active()
             || engine.selectorInFlight());
}

bool service::requestPrivileges()
{
    return mayRequestElevation() && elevation.request();
}

bool service::requestPrivilegesWithPassword(const QString &password)
{
    return mayRequestElevation() && elevation.requestWithPassword(password);
}

void service::preparePendingConnection(const QString &subUrl, const QString &tag, bool asAuto)
{
    if (exitGuard.isExiting() || updateInstalling)
        return;
    const qint64 id = subscribe.subscriptionIdForUrl(subUrl);
    const QString userId = auth.userId();
    if (auth.isLoggedIn() && !userId.isEmpty() && id > 0) {
        PendingConnectionStore::save({id, userId, tag, asAuto});
        return;
    }
    clearPendingConnection();
    Logger() << "[Service] Pending connection rejected: verified account and subscription required";
}

void service::preparePendingConnection(const QString &subUrl, const QString &tag)
{
    preparePendingConnection(subUrl, tag, false);
}

void service::preparePendingConnection(const QString &subUrl)
{
    preparePendingConnection(subUrl, QString(), false);
}

void service::clearPendingConnection()
{
    PendingConnectionStore::clear();
}

bool service::resumePendingConnection()
{
    if (exitGuard.isExiting() || updateInstalling)
        return false;
    const QString prefix = QStringLiteral("[Service][ResumePendingConnection]: ");
    const PendingConnectionStore::Entry pending = PendingConnectionStore::take();
    const qint64 id = pending.subscriptionId;
    const QString &storedUser = pending.userId;
    QString route = pending.route;
    const bool storedAuto = pending.automatic;
    if (id <= 0 || storedUser.isEmpty())
        return false;
    if (!auth.isLoggedIn() || !subscribe.hasFetchedNodes() || connection.active())
        return false;
    if (auth.userId() != storedUser) {
        Logger() << "[Service] Pending connection rejected: account changed";
        emit connectionFailed(QStringLiteral("subscription_verify_failed"));
        return false;
    }
    const QString url = subscribe.subscriptionUrlForIdString(QString::number(id));
    if (url.isEmpty()) {
        emit connectionFailed(QStringLiteral("subscription_verify_failed"));
        return false;
    }
    Logger() << prefix << "Resuming pending connection";
    const QString issue = subscribe.connectionUsabilityIssueForSubscription(url, id);
    if (!issue.isEmpty()) {
        Logger() << prefix << "Pending subscription is no longer usable:" << issue;
        emit connectionFailed(issue);
        return false;
    }
    if (storedAuto && !route.isEmpty()) {
        const QStringList group =
            subscribe.autoRouteTagsForSubscription(url, SubscriptionHandler::instance().proxyOutbounds(url).tags);
        if (!group.isEmpty() && !group.contains(route))
            route = group.at(int(QRandomGenerator::global()->bounded(qint64(group.size()))));
    }
    const bool selected = route.isEmpty() ? selectSubscription(url) : selectSubscriptionRoute(url, route, storedAuto);
    if (!selected) {
        Logger() << prefix << "Failed to restore subscription";
        return false;
    }
    if (!beginConnectionAttempt(id)) {
        Logger() << prefix << "Failed to prepare restored connection";
        return false;
    }
    const quint64 noted = generation;
    emit pendingConnectionResumeStarted(url);
    if (hasPreparedAttempt() && generation == noted && !connection.active()) {
        ToggleConnection();
        return connection.connected() || connection.phase() == Phase::Connecting;
    }
    return false;
}

// ---- Diagnostics ---------------------------------------------------------------------------

void service::logConnectionEvent(const QString &event, QJsonObject details, ConnectionDiagnosticDetail detail) const
{
    const QJsonObject native = nativeStateSnapshot();
    const bool includeSelection = detail == ConnectionDiagnosticDetail::Full
        || !native.value(QStringLiteral("error")).toString().isEmpty()
        || !details.value(QStringLiteral("error")).toString().isEmpty();
    details.insert(QStringLiteral("event"), event);
    details.insert(QStringLiteral("generation"), decimal(generation));
    details.insert(QStringLiteral("disconnectGeneration"), decimal(disconnectGeneration));
    attemptLog.describe(details);
    details.insert(QStringLiteral("connected"), connection.connected());
    details.insert(QStringLiteral("connecting"), connection.phase() == Phase::Connecting);
    details.insert(QStringLiteral("disconnecting"), isDisconnecting());
    details.insert(QStringLiteral("cleanupRequired"), connection.cleanupRequired());
    details.insert(QStringLiteral("coreStartIssued"), engine.startIssued());
    details.insert(QStringLiteral("coreStopConfirmed"), engine.stopConfirmed());
    details.insert(QStringLiteral("selectorPending"), engine.selectorInFlight());
    details.insert(QStringLiteral("elevationPending"), elevation.pending());
    if (exitGuard.isExiting())
        details.insert(QStringLiteral("exiting"), true);
    details.insert(QStringLiteral("native"), native);
    if (includeSelection) {
        details.insert(QStringLiteral("selectedOutbound"), routes.route());
        details.insert(QStringLiteral("configuredDefault"), routes.configuredDefault());
        details.insert(QStringLiteral("authenticated"), auth.isLoggedIn());
        details.insert(QStringLiteral("subscriptionSnapshotLoaded"), subscribe.hasFetchedNodes());
        details.insert(QStringLiteral("controller"), engine.controllerAddress());
        const QJsonObject lastSelector = attemptLog.lastSelector();
        if (!lastSelector.isEmpty())
            details.insert(QStringLiteral("lastSelector"), lastSelector);
    }
    Logger() << kConnectionDiagnosticPrefix << QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact));
}

void service::recordConnectionFailurePopup(const QString &source, const QString &reasonCode)
{
    logConnectionEvent(QStringLiteral("failure_popup"),
                       {{QStringLiteral("source"), source}, {QStringLiteral("reasonCode"), reasonCode}},
                       ConnectionDiagnosticDetail::Full);
}

void service::beginAttemptRecord(const QString &source)
{
    attemptLog.begin({source, generation, routes.preparedSubscriptionId(), routes.preparedRoute(),
                      routes.preparedAuto(), tunEnabled, localProxyPort, elevation.hasPrivileges(),
                      int(routes.tags().size()), routes.preparedConfig()});
}

void service::finishAttemptRecord(const QString &outcome, const QString &reason)
{
    attemptLog.finish(outcome, reason, engine.controllerAddress());
}

void service::logSelectorResult(QJsonObject request, quint64 requestGeneration, const QElapsedTimer &requestTimer,
                                const QString &result)
{
    attemptLog.selectorResult(std::move(request), requestGeneration, generation, requestTimer, result);
}

void service::logEngineEvent(const QString &event, QJsonObject details, ConnectionDiagnosticDetail detail) const
{
    logConnectionEvent(event, std::move(details), detail);
}

void service::recordSelectorResult(QJsonObject request, quint64 requestGeneration, const QElapsedTimer &requestTimer,
                                   const QString &result)
{
    logSelectorResult(std::move(request), requestGeneration, requestTimer, result);
}
