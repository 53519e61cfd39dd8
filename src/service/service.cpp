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
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <memory>

namespace {

const QString kServiceGroup = QStringLiteral("Service");

// The schemes a rejected share link may be named by in the log; any other is "other".
const QStringList &loggableSchemes()
{
    static const QStringList schemes{
        QStringLiteral("vless"),     QStringLiteral("vmess"), QStringLiteral("trojan"), QStringLiteral("ss"),
        QStringLiteral("ssr"),       QStringLiteral("hysteria"), QStringLiteral("hysteria2"), QStringLiteral("hy2"),
        QStringLiteral("tuic"),      QStringLiteral("socks"), QStringLiteral("http"), QStringLiteral("https")};
    return schemes;
}

} // namespace

bool isAutoSelectableRouteTag(const QString &tag)
{
    return isSupportedRouteTag(tag) || tag.contains(QLatin1String("VIP"), Qt::CaseInsensitive)
        || tag.contains(QLatin1String("FREE"), Qt::CaseInsensitive);
}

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
    if (QCoreApplication *app = QCoreApplication::instance()) {
        elevationPending = app->property(Privilege::handoffPendingProperty).toBool();
        app->installEventFilter(this);
        exitGuard.watch(app);
    }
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
        cleanupRequired = SystemProxy::hasRecoveryRecord();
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
    return Privilege::usesNativeVpnApi() || Privilege::isElevated();
}

bool service::canRequestPrivileges() const
{
    return Privilege::canRequestPrivileges();
}

QString service::elevationExplanation() const
{
    return Privilege::elevationExplanation();
}

bool service::usesNativeVpnApi() const
{
    return Privilege::usesNativeVpnApi();
}

bool service::requiresPasswordInput() const
{
    return Privilege::requiresPasswordInput();
}

// ---- State helpers -------------------------------------------------------------------------

QString service::checkConnectionPreconditions() const
{
    if (exitGuard.isExiting() || updateInstalling)
        return QStringLiteral("application_exiting");
    if (auth.isLoggedIn() && subscribe.hasFetchedNodes()) {
        const qint64 id = hasPreparedAttempt() && selectedSubscription == preparedSubscription
            ? preparedSubscriptionId
            : subscribe.subscriptionIdForUrl(selectedSubscription);
        return subscribe.connectionUsabilityIssueForSubscription(selectedSubscription, id);
    }
    return QStringLiteral("subscription_verify_failed");
}

QString service::currentSubscriptionUrl() const
{
    return isConnected && !connectedSubscription.isEmpty() ? connectedSubscription : selectedSubscription;
}

void service::resetAttemptSelection()
{
    preparedConfig = QJsonObject();
    preparedSubscription.clear();
    preparedRoute.clear();
    preparedSubscriptionId = 0;
    preparedAuto = false;
}

bool service::hasConnectionWork() const
{
    return isConnected || phase != Phase::Idle || hasPreparedAttempt() || engine.startIssued() || cleanupRequired
        || engine.selectorInFlight();
}

void service::finishDeferredTransitionReset()
{
    if (phase != Phase::Settling || engine.selectorInFlight())
        return;
    phase = Phase::Idle;
    emit connectionTransitionChanged();
}

void service::settleTransitionAfterTeardown()
{
    // A selector request still waiting in its nested loop ends the transition when it returns.
    if (engine.selectorInFlight()) {
        phase = Phase::Settling;
        return;
    }
    if (phase != Phase::Idle) {
        phase = Phase::Idle;
        emit connectionTransitionChanged();
    }
}

void service::setConnected(bool value)
{
    if (isConnected == value)
        return;
    isConnected = value;
    emit isConnectedChanged();
}

void service::setAutoRoute(bool value)
{
    if (autoRoute == value)
        return;
    autoRoute = value;
    emit autoRouteChanged();
}

void service::setSelectedProxy(const QString &value)
{
    if (selectedProxy == value)
        return;
    selectedProxy = value;
    emit selectedProxyChanged();
}

void service::setCleanupRequired(bool value)
{
    if (cleanupRequired == value)
        return;
    cleanupRequired = value;
    emit connectionCleanupRequiredChanged();
}

void service::setProxyTags(const QStringList &value)
{
    proxyTags = value;
    emit proxyTagsChanged();
}

void service::setSelectedSubscription(const QString &value)
{
    selectedSubscription = value;
    emit selectedSubscriptionChanged();
}

void service::handleConnectionValidationSnapshotUpdated()
{
    if (isDisconnecting())
        return;
    QString url;
    qint64 id = 0;
    if (isConnected) {
        url = connectedSubscription;
        id = connectedSubscriptionId;
    } else if (phase == Phase::Connecting) {
        url = preparedSubscription;
        id = preparedSubscriptionId;
    } else {
        return;
    }
    const QString code = subscribe.connectionTerminationIssueForSubscription(url, id);
    if (code != QLatin1String("subscription_expired") && code != QLatin1String("no_remaining_traffic"))
        return;
    AppDebugStream() << "[Service][SubscriptionHealth]: Disconnecting active tunnel:" << code;
    requestDisconnect(QStringLiteral("subscription_health:") + code);
    if (!isConnected || isDisconnecting())
        emit connectionFailed(code);
}

void service::resetIdleSelection()
{
    if (isConnected || phase != Phase::Idle || cleanupRequired || engine.startIssued() || engine.selectorInFlight())
        return;
    if (preparedConfig.isEmpty() && outbounds.isEmpty() && proxyTags.isEmpty() && selectedSubscription.isEmpty()
        && selectedProxy.isEmpty() && !hasPreparedAttempt() && !autoRoute)
        return;
    const bool hadTags = !proxyTags.isEmpty();
    const bool hadSubscription = !selectedSubscription.isEmpty();
    const bool hadProxy = !selectedProxy.isEmpty();
    const bool wasAuto = autoRoute;
    ++generation;
    resetAttemptSelection();
    outbounds = QJsonArray();
    configDefaultRoute.clear();
    proxyTags.clear();
    selectedSubscription.clear();
    selectedProxy.clear();
    autoRoute = false;
    if (hadTags)
        emit proxyTagsChanged();
    if (hadSubscription)
        emit selectedSubscriptionChanged();
    if (hadProxy)
        emit selectedProxyChanged();
    if (wasAuto)
        emit autoRouteChanged();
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

QJsonObject service::buildPreparedConfig(const QJsonArray &fromOutbounds, const QStringList &tags,
                                         const QString &selectorDefault) const
{
    // The outbounds come from the share-link builders or the subscription store, both of
    // which register their sensitive values.
    return buildConfig(fromOutbounds, tags, engine.controllerAddress(), engine.controllerSecret(), engine.selectorTag(),
                       tunEnabled, selectorDefault, localProxyPort, OutboundValues::AlreadyRegistered);
}

bool service::logOperationRejected(const QString &operation, const QString &reasonCode, QJsonObject &details) const
{
    details.insert(QStringLiteral("operation"), operation);
    details.insert(QStringLiteral("reasonCode"), reasonCode);
    logConnectionEvent(QStringLiteral("operation_rejected"), details, ConnectionDiagnosticDetail::Full);
    return false;
}

bool service::logOperationRejected(const QString &operation, const QString &reasonCode) const
{
    QJsonObject details;
    return logOperationRejected(operation, reasonCode, details);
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
    if (exitGuard.isExiting() || elevationPending || phase != Phase::Idle || cleanupRequired
        || engine.selectorInFlight()) {
        AppDebugStream() << prefix << "Connection transition already in progress";
        return logOperationRejected(operation, QStringLiteral("connection_state_guard"));
    }
    if (isConnected) {
        AppDebugStream() << prefix << "Cannot replace subscription while connected";
        return logOperationRejected(operation, QStringLiteral("already_connected"));
    }
    SubscriptionHandler &store = SubscriptionHandler::instance();
    if (!store.hasSubscription(name)) {
        AppDebugStream() << prefix << "Subscription config not loaded:" << name;
        return logOperationRejected(operation, QStringLiteral("subscription_config_not_loaded"));
    }
    const ProxyOutbounds stored = store.proxyOutbounds(name);
    if (stored.outbounds.isEmpty() || stored.tags.isEmpty()) {
        AppDebugStream() << prefix << "Subscription config has no outbounds:" << name;
        return logOperationRejected(operation, QStringLiteral("subscription_has_no_outbounds"));
    }
    const QStringList eligible = subscribe.tierEligibleTagsForSubscription(name, stored.tags);
    if (eligible.isEmpty()) {
        AppDebugStream() << prefix << "Subscription has no tier-eligible tags:" << name;
        return logOperationRejected(operation, QStringLiteral("no_tier_eligible_routes"));
    }
    QString route = tag;
    bool autoChosen = asAuto;
    if (tag.isEmpty()) {
        autoChosen = false;
        route = subscribe.tagForRememberedSelection(name, eligible, &autoChosen);
    }
    RouteChoice &routes = subscribe.routeChoice();
    const RouteRequest request{.automatic = autoChosen, .tag = route};
    if (route.isEmpty() || routes.tagFor(name, stored.tags, request).isEmpty()) {
        AppDebugStream() << prefix << "Subscription has no selectable default route:" << name;
        return logOperationRejected(operation, QStringLiteral("no_selectable_default_route"));
    }
    const bool sameTags = proxyTags == eligible;
    const bool sameSubscription = selectedSubscription == name;
    const bool sameProxy = selectedProxy == route;
    const bool oldAuto = autoRoute;
    const auto install = [&](const QString &chosen) {
        const QJsonObject config = buildPreparedConfig(stored.outbounds, eligible, chosen);
        if (config.isEmpty()) {
            AppDebugStream() << prefix << "Refusing to prepare empty config:" << name;
            return logOperationRejected(operation, QStringLiteral("config_build_failed"));
        }
        resetAttemptSelection();
        preparedConfig = config;
        outbounds = stored.outbounds;
        configDefaultRoute = chosen;
        proxyTags = eligible;
        selectedSubscription = name;
        selectedProxy = chosen;
        autoRoute = autoChosen;
        return true;
    };
    // A route asked for is remembered once installed; a remembered one is only read back.
    if (tag.isEmpty() ? !install(route) : routes.choose(name, stored.tags, request, install).isEmpty())
        return false;
    if (!sameTags)
        emit proxyTagsChanged();
    if (!sameSubscription)
        emit selectedSubscriptionChanged();
    if (!sameProxy)
        emit selectedProxyChanged();
    if (oldAuto != autoRoute)
        emit autoRouteChanged();
    return true;
}

bool service::prepareCurrentConfig(const QString &requestedRoute)
{
    if (requestedRoute.isEmpty() || !proxyTags.contains(requestedRoute)) {
        AppDebugStream() << "[Service][Config]: Refusing invalid selector default:" << requestedRoute;
        QJsonObject details{{QStringLiteral("requestedRoute"), requestedRoute}};
        return logOperationRejected(QStringLiteral("prepare_config"), QStringLiteral("invalid_selector_default"),
                                    details);
    }
    const QJsonObject config = buildPreparedConfig(outbounds, proxyTags, requestedRoute);
    if (config.isEmpty())
        return logOperationRejected(QStringLiteral("prepare_config"), QStringLiteral("config_build_failed"));
    preparedConfig = config;
    configDefaultRoute = requestedRoute;
    return true;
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
    const QStringList lines = shareLinkLines(result.body);
    AppDebugStream() << prefix << "Decoded subscription entries:" << lines.size();
    appendShareLinkOutbounds(
        lines, outbounds, proxyTags, [this] { emit proxyTagsChanged(); },
        [&prefix](const QString &scheme) {
            const QString lowered = scheme.toLower();
            AppDebugStream() << prefix << "Subscription entry rejected; scheme="
                             << (loggableSchemes().contains(lowered) ? lowered : QStringLiteral("other"));
        });
    const QString selectorDefault = proxyTags.isEmpty() ? QString() : proxyTags.first();
    const QJsonObject config = buildPreparedConfig(outbounds, proxyTags, selectorDefault);
    if (config.isEmpty())
        return;
    SubscriptionHandler::instance().storeSubscription(subUrl, config);
    preparedConfig = config;
    configDefaultRoute = selectorDefault;
    setSelectedSubscription(subUrl);
    setSelectedProxy(selectorDefault);
    setAutoRoute(false);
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
    details.insert(QStringLiteral("connected"), isConnected);
    details.insert(QStringLiteral("connecting"), phase == Phase::Connecting);
    details.insert(QStringLiteral("disconnecting"), isDisconnecting());
    details.insert(QStringLiteral("cleanupRequired"), cleanupRequired);
    details.insert(QStringLiteral("coreStartIssued"), engine.startIssued());
    details.insert(QStringLiteral("coreStopConfirmed"), engine.stopConfirmed());
    details.insert(QStringLiteral("selectorPending"), engine.selectorInFlight());
    details.insert(QStringLiteral("elevationPending"), elevationPending);
    if (exitGuard.isExiting())
        details.insert(QStringLiteral("exiting"), true);
    details.insert(QStringLiteral("native"), native);
    if (includeSelection) {
        details.insert(QStringLiteral("selectedOutbound"), selectedProxy);
        details.insert(QStringLiteral("configuredDefault"), configDefaultRoute);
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
    attemptLog.begin({source, generation, preparedSubscriptionId, preparedRoute, preparedAuto, tunEnabled,
                      localProxyPort, Privilege::usesNativeVpnApi() || Privilege::isElevated(), int(proxyTags.size()),
                      preparedConfig});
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
