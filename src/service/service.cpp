#include "service.h"

#include "config/appConfig.h"
#include "config/configBuilder.h"
#include "config/portSearch.h"
#include "config/protocol.h"
#include "logger/logger.h"
#include "logger/sensitiveValueRegistry.h"
#include "main/appSettings.h"
#include "network/networkError.h"
#include "network/networkHandler.h"
#include "network/networkRequest.h"
#include "platform/privilege.h"
#include "platform/systemProxy.h"
#include "service/desktopNativeApi.h"
#include "service/environmentSnapshot.h"
#include "subscription/subscription.h"
#include "utils/utils.h"
#include "zezova/authHandler.h"
#include "zezova/routeTag.h"
#include "zezova/subscribeHandler.h"

#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <memory>

namespace {

const QString kServiceGroup = QStringLiteral("Service");
const QString kPendingSubscription = QStringLiteral("pendingConnectSubscription");
const QString kPendingSubscriptionId = QStringLiteral("pendingConnectSubscriptionId");
const QString kPendingUserId = QStringLiteral("pendingConnectUserId");
const QString kPendingOutbound = QStringLiteral("pendingConnectOutbound");
const QString kPendingAuto = QStringLiteral("pendingConnectAuto");
const char kElevationProperty[] = "elevationHandoffPending";

QString makeControllerSecret()
{
    QByteArray bytes(32, '\0');
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->generate() & 0xff);
    return QString::fromLatin1(bytes.toHex());
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString decimal(quint64 value)
{
    return QString::number(value);
}

void removePendingKeys(QSettings &settings)
{
    for (const QString &key : {kPendingSubscription, kPendingSubscriptionId, kPendingUserId, kPendingOutbound, kPendingAuto})
        settings.remove(key);
}

// The schemes a rejected share link may be named by in the log; any other is "other".
const QStringList &loggableSchemes()
{
    static const QStringList schemes{
        QStringLiteral("vless"),     QStringLiteral("vmess"), QStringLiteral("trojan"), QStringLiteral("ss"),
        QStringLiteral("ssr"),       QStringLiteral("hysteria"), QStringLiteral("hysteria2"), QStringLiteral("hy2"),
        QStringLiteral("tuic"),      QStringLiteral("socks"), QStringLiteral("http"), QStringLiteral("https")};
    return schemes;
}

int scheduleEntry(const QList<int> &delays, int index)
{
    if (delays.isEmpty())
        return 0;
    return delays.at(qBound(0, index, int(delays.size()) - 1));
}

} // namespace

// One readiness phase of one attempt: the route it waits for, its deadline and generation.
// Each scheduled retry holds the run, so it lives until its last retry has run.
class service::ReadinessRun
{
public:
    QString route;
    bool autoChosen = false;
    quint64 generation = 0;
    qint64 budgetMs = 0;
    QElapsedTimer clock;

    qint64 remainingMs() const { return qMax<qint64>(0, budgetMs - clock.elapsed()); }
    bool expired() const { return clock.elapsed() >= budgetMs; }
};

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
    , controller(QStringLiteral("127.0.0.1:%1").arg(24601))
    , controllerSecret(makeControllerSecret())
{
    registerSensitiveValue(controllerSecret);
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
        elevationPending = app->property(kElevationProperty).toBool();
        app->installEventFilter(this);
    }
    connect(&engineWatch, &QTimer::timeout, this, &service::watchEngineWhileConnected);
    connect(this, &service::connectionTransitionChanged, this, &service::scheduleExitIfIdle, Qt::QueuedConnection);
    connect(this, &service::isConnectedChanged, this, &service::scheduleExitIfIdle, Qt::QueuedConnection);
    connect(this, &service::connectionCleanupRequiredChanged, this, &service::scheduleExitIfIdle,
            Qt::QueuedConnection);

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
    if (settings.contains(kPendingSubscription))
        removePendingKeys(settings);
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
    if (exiting || updateInstalling)
        return QStringLiteral("application_exiting");
    if (auth.isLoggedIn() && subscribe.hasFetchedNodes()) {
        const qint64 id = attemptPrepared && selectedSubscription == preparedSubscription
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
    attemptPrepared = false;
}

bool service::hasConnectionWork() const
{
    return isConnected || connecting || disconnecting || attemptPrepared || coreStartIssued || cleanupRequired
        || selectorPending || transitionResetPending;
}

void service::finishDeferredTransitionReset()
{
    if (!transitionResetPending || selectorPending)
        return;
    transitionResetPending = false;
    if (disconnecting) {
        connecting = false;
        disconnecting = false;
        emit connectionTransitionChanged();
    }
}

void service::settleTransitionAfterTeardown()
{
    // A selector request still waiting in its nested loop clears the flags when it returns.
    if (selectorPending) {
        transitionResetPending = true;
        return;
    }
    transitionResetPending = false;
    if (connecting || disconnecting) {
        connecting = false;
        disconnecting = false;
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
    if (disconnecting)
        return;
    QString url;
    qint64 id = 0;
    if (isConnected) {
        url = connectedSubscription;
        id = connectedSubscriptionId;
    } else if (connecting) {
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
    if (!isConnected || disconnecting)
        emit connectionFailed(code);
}

void service::resetIdleSelection()
{
    if (isConnected || connecting || disconnecting || cleanupRequired || coreStartIssued || selectorPending)
        return;
    if (preparedConfig.isEmpty() && outbounds.isEmpty() && proxyTags.isEmpty() && selectedSubscription.isEmpty()
        && selectedProxy.isEmpty() && !attemptPrepared && !autoRoute)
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

// ---- Connection start and readiness ----------------------------------------------------------

void service::ToggleConnection()
{
    logConnectionEvent(QStringLiteral("toggle_requested"), {});
    if (exiting || updateInstalling || elevationPending)
        return;
    if (!isConnected && !connecting && !disconnecting && !cleanupRequired) {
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
    if (disconnecting)
        return;
    if (cleanupRequired) {
        requestDisconnect(QStringLiteral("cleanup_retry"));
        return;
    }
    if (connecting || isConnected) {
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
    if (!connecting || disconnecting) {
        connecting = true;
        disconnecting = false;
        emit connectionTransitionChanged();
        if (!connecting || disconnecting || !attemptPrepared || generation != noted)
            return;
    } else if (!attemptPrepared) {
        return;
    }

    const QString reason = checkConnectionPreconditions();
    if (!reason.isEmpty()) {
        failActiveConnection(reason);
        return;
    }

    const QByteArray configText = QJsonDocument(preparedConfig).toJson(QJsonDocument::Compact);
    preparedConfig = QJsonObject();

    const DesktopNativeApi &api = desktopNativeApi();
    if (!api.loadError.isEmpty()) {
        failActiveConnection(api.loadError);
        return;
    }
    coreStartIssued = true;
    coreStopConfirmed = false;
    logConnectionEvent(QStringLiteral("native_start_call"), {});
    QElapsedTimer stopwatch;
    stopwatch.start();
    const std::optional<QString> result = api.callStart(configText);
    const QString error = result ? *result : QStringLiteral("sing-box start returned a null result");
    const QString kind = !result ? QStringLiteral("null") : (error.isEmpty() ? QStringLiteral("empty") : QStringLiteral("error"));
    logConnectionEvent(QStringLiteral("native_start_returned"),
                       {{QStringLiteral("durationMs"), qint64(stopwatch.elapsed())},
                        {QStringLiteral("error"), error},
                        {QStringLiteral("returnKind"), kind}});
    if (!error.isEmpty()) {
        AppDebugStream() << "[Service][ToggleConnection][Desktop]: Start reported an error:" << error;
        failActiveConnection(error);
        return;
    }
    applyConnectedState();
}

bool service::beginConnectionAttempt(qint64 subscriptionId)
{
    if (!removeLegacyConfigurationFiles())
        return logOperationRejected(QStringLiteral("prepare_config"), QStringLiteral("legacy_config_cleanup_failed"));
    if (exiting || updateInstalling)
        return false;
    localProxyPort = chooseMixedProxyPort();
    controller = chooseClashApiController();
    emit localProxyPortChanged();

    if (attemptPrepared && selectedSubscription == preparedSubscription) {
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
            attemptPrepared = true;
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
             << " coreStartIssued=" << flag(coreStartIssued) << " reason=" << reason;
    requestDisconnect(QStringLiteral("failure_cleanup:") + reason);
    emit connectionFailed(reason);
}

void service::applyConnectedState()
{
    if (connecting && !disconnecting && attemptPrepared && coreStartIssued) {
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
    if (disconnecting)
        return;
    if (!connecting) {
        connecting = true;
        disconnecting = false;
        emit connectionTransitionChanged();
    }
    failActiveConnection(QStringLiteral("VPN service started without a valid connection attempt"));
}

void service::chooseDefaultOutboundAfterConnect(quint64 attemptGeneration)
{
    const QString route = preparedRoute;
    const bool autoChosen = preparedAuto;
    if (!attemptPrepared || route.isEmpty() || !proxyTags.contains(route) || route != configDefaultRoute
        || (autoChosen && !isAutoSelectableRouteTag(route))) {
        failActiveConnection(QStringLiteral("VPN service started without available routes"));
        return;
    }
    auto run = std::make_shared<ReadinessRun>();
    run->route = route;
    run->autoChosen = autoChosen;
    run->generation = attemptGeneration;
    run->budgetMs = timings.readinessBudgetMs;
    run->clock.start();
    logConnectionEvent(QStringLiteral("readiness_begin"), {{QStringLiteral("budgetMs"), timings.readinessBudgetMs}});
    runReadiness(run, 0);
}

void service::runReadiness(const std::shared_ptr<ReadinessRun> &run, int index)
{
    const auto abandon = [&](const char *reason) {
        logConnectionEvent(QStringLiteral("readiness_abandoned"),
                           {{QStringLiteral("callbackGeneration"), decimal(run->generation)},
                            {QStringLiteral("retry"), index},
                            {QStringLiteral("reason"), QLatin1String(reason)}},
                           ConnectionDiagnosticDetail::Full);
    };
    if (!connecting || disconnecting || generation != run->generation || !proxyTags.contains(run->route)) {
        abandon("state_or_generation_changed");
        return;
    }
    QString error;
    const bool nativeReady = checkNativeStartupState(error);
    if (!error.isEmpty()) {
        failActiveConnection(error);
        return;
    }
    const qint64 remaining = run->remainingMs();
    if (remaining < 1) {
        failActiveConnection(nativeReady ? QStringLiteral("VPN service did not accept the selected route")
                                         : QStringLiteral("sing-box did not finish startup within one minute"));
        return;
    }
    const int requestTimeout = int(qMin<qint64>(remaining, timings.selectorTimeoutCapMs));
    logConnectionEvent(QStringLiteral("readiness_attempt"),
                       {{QStringLiteral("retry"), index},
                        {QStringLiteral("remainingMs"), remaining},
                        {QStringLiteral("requestTimeoutMs"), requestTimeout},
                        {QStringLiteral("nativeReady"), nativeReady}});
    bool accepted = false;
    if (nativeReady) {
        const bool wasPending = selectorPending;
        selectorPending = true;
        accepted = pushProxySelection(run->route, false, requestTimeout);
        selectorPending = wasPending;
    }
    finishDeferredTransitionReset();
    if (!connecting || disconnecting || generation != run->generation) {
        abandon("state_changed_during_selector_request");
        return;
    }
    const bool readyNow = checkNativeStartupState(error);
    if (!error.isEmpty()) {
        failActiveConnection(error);
        return;
    }
    if (accepted && readyNow && !run->expired()) {
        setSelectedProxy(run->route);
        if (generation == run->generation)
            completeConnectionStartup(run->autoChosen);
        return;
    }
    if (run->expired()) {
        AppDebugStream() << "[Service][Connected]: Failed to apply default outbound after startup:" << run->route;
        failActiveConnection(QStringLiteral("VPN service did not accept the selected route"));
        return;
    }
    int delay = int(qMin<qint64>(scheduleEntry(timings.readinessDelaysMs, qMin(index, 4)), run->remainingMs()));
    if (delay < 1)
        delay = 0;
    std::weak_ptr<ReadinessRun> weak = run;
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, strong = run, weak, index] {
        if (auto current = weak.lock())
            runReadiness(current, index + 1);
    });
}

void service::completeConnectionStartup(bool autoChosen)
{
    if (!connecting || disconnecting || !attemptPrepared)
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
    const bool wasTransition = connecting || disconnecting;
    const bool wasAuto = autoRoute;
    isConnected = true;
    connecting = false;
    disconnecting = false;
    autoRoute = autoChosen;
    if (changed)
        emit connectedSubscriptionChanged();
    if (!wasConnected)
        emit isConnectedChanged();
    if (wasAuto != autoRoute)
        emit autoRouteChanged();
    if (wasTransition)
        emit connectionTransitionChanged();
    if (isConnected && !disconnecting)
        engineWatch.start(timings.engineWatchIntervalMs);
    if (isConnected && !disconnecting) {
        AppDebugStream() << "[Service][Connected]: default outbound:" << selectedProxy << "auto:" << flag(autoRoute);
        AppDebugStream() << "[Service][Connected]: Connected";
    }
}

void service::watchEngineWhileConnected()
{
    if (!isConnected || connecting || disconnecting || cleanupRequired) {
        engineWatch.stop();
        return;
    }
    if (selectorPending)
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

bool service::pushProxySelection(const QString &tag, bool, int timeoutMs)
{
    const quint64 requestGeneration = generation;
    QElapsedTimer requestTimer;
    requestTimer.start();
    QJsonObject request{{QStringLiteral("requestGeneration"), decimal(requestGeneration)},
                        {QStringLiteral("outbound"), tag},
                        {QStringLiteral("timeoutMs"), timeoutMs},
                        {QStringLiteral("startupVerification"), true}};
    if (!proxyTags.contains(tag)) {
        AppDebugStream() << "Proxy tags does not contain: " << tag;
        logSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("tag_not_in_snapshot"));
        return false;
    }
    NetworkHandler::resetConnections();
    const QUrl url(QStringLiteral("http://") + controller + QStringLiteral("/proxies/") + selectorTag);
    if (!url.isValid()) {
        AppDebugStream() << "[Service][SelectProxy]: " << "Invalid URL constructed from clash_api:" << controller;
        logSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("invalid_controller_url"));
        return false;
    }
    AppDebugStream() << "[Service][SelectProxy]: " << url.toDisplayString();
    NetworkRequest put = NetworkRequest::put(url);
    put.setJsonBody(QJsonDocument(QJsonObject{{QStringLiteral("name"), tag}}).toJson(QJsonDocument::Compact))
        .setBearerToken(controllerSecret);
    if (timeoutMs > 0)
        put.setTransferTimeout(0).setAttemptTimeout(timeoutMs);
    try {
        const NetworkResult result = NetworkHandler::instance().sendBlocking(put);
        NetworkHandler::resetConnections();
        if (result.ok()) {
            AppDebugStream() << "Proxy selected successfully:" << tag;
            logSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("accepted"));
            return true;
        }
        AppDebugStream() << "Failed to select " << tag;
        logSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("not_accepted"));
        return false;
    } catch (const NetworkError &error) {
        QString termination = error.terminationReason();
        if (termination.isEmpty())
            termination = error.qtErrorCode() == 4   ? QStringLiteral("qt_timeout")
                : error.qtErrorCode() == 5 ? QStringLiteral("unattributed_cancellation")
                                           : QStringLiteral("network_error");
        request.insert(QStringLiteral("qtErrorCode"), error.qtErrorCode());
        request.insert(QStringLiteral("httpStatus"), error.httpStatus());
        request.insert(QStringLiteral("error"), error.message());
        request.insert(QStringLiteral("termination"), termination);
        logSelectorResult(request, requestGeneration, requestTimer, QStringLiteral("failed"));
        NetworkHandler::resetConnections();
        AppDebugStream() << "Failed to select proxy: qtError=" << error.qtErrorCode()
                         << " httpStatus=" << error.httpStatus() << " detail=" << error.message();
        if (error.isConnectionError())
            AppDebugStream() << "[Service][SelectProxy]: " << "Connection error - is sing-box running?";
        return false;
    }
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
    const bool busy = exiting || elevationPending || connecting || disconnecting || cleanupRequired || selectorPending;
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
        const bool wasPending = selectorPending;
        selectorPending = true;
        const bool ok = pushProxySelection(tag, false, 0);
        selectorPending = wasPending;
        finishDeferredTransitionReset();
        if (!ok)
            return false;
        if (!isConnected || connecting || disconnecting || cleanupRequired || generation != noted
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
    if (automatic)
        subscribe.rememberAutoForSubscription(currentSubscriptionUrl());
    else
        subscribe.rememberClusterForSubscription(currentSubscriptionUrl(), tag);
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
    if (disconnecting || !(isConnected || connecting || attemptPrepared || cleanupRequired || coreStartIssued))
        return;
    finishAttemptRecord(QStringLiteral("cancelled"), source);
    engineWatch.stop();
    ++generation;
    stopRetryPending = false;
    ++disconnectGeneration;
    connecting = false;
    disconnecting = true;
    emit connectionTransitionChanged();
    NetworkHandler::startRouteRecovery(timings.routeRecoveryMs);
    if (coreStartIssued || isConnected || cleanupRequired)
        attemptStop(disconnectGeneration, 0);
    else
        applyDisconnectedState();
}

void service::attemptStop(quint64 gen, int attempt)
{
    if (!disconnecting || gen != disconnectGeneration)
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
    if (!disconnecting || gen != disconnectGeneration || stopRetryPending)
        return;
    if (attempt > 5) {
        finishFailedDisconnect(gen, error);
        return;
    }
    stopRetryPending = true;
    const int delay = scheduleEntry(timings.stopRetryDelaysMs, attempt - 1);
    if (!error.isEmpty())
        AppDebugStream() << "[Service][Disconnect]: Stop attempt failed; retrying in" << delay << "ms:" << error;
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, gen, attempt] {
        if (!disconnecting || gen != disconnectGeneration)
            return;
        stopRetryPending = false;
        attemptStop(gen, attempt);
    });
}

void service::finishFailedDisconnect(quint64 gen, const QString &error)
{
    if (!disconnecting || gen != disconnectGeneration)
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
    if (exiting && (!coreStartIssued || coreStopConfirmed)) {
        // Only the system proxy could not be put back: nothing of the connection runs any more,
        // so the exit goes ahead. The recovery record stays, and the next start tries again.
        logConnectionEvent(QStringLiteral("application_exit_cleanup_pending"), {{QStringLiteral("reason"), error}},
                           ConnectionDiagnosticDetail::Full);
        emit applicationExitCleanupPending();
        completeApplicationExit();
        return;
    }
    if (exiting) {
        logConnectionEvent(QStringLiteral("application_exit_blocked"), {{QStringLiteral("reason"), error}},
                           ConnectionDiagnosticDetail::Full);
        exiting = false;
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
    if (connecting || !disconnecting) {
        connecting = false;
        disconnecting = true;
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

bool service::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance()) {
        if (event->type() == QEvent::Quit && !exitReady) {
            event->ignore();
            beginApplicationExit();
            return true;
        }
        if (event->type() == QEvent::DynamicPropertyChange
            && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == kElevationProperty) {
            const bool pending = watched->property(kElevationProperty).toBool();
            if (pending != elevationPending) {
                elevationPending = pending;
                emit connectionTransitionChanged();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void service::beginApplicationExit()
{
    if (exiting)
        return;
    exiting = true;
    logConnectionEvent(QStringLiteral("application_exit_requested"), {});
    emit applicationExitStateChanged();
    emit connectionTransitionChanged();
    requestDisconnect(QStringLiteral("application_exit"));
    scheduleExitIfIdle();
}

void service::scheduleExitIfIdle()
{
    if (!exiting || exitReady || exitScheduled || hasConnectionWork())
        return;
    exitScheduled = true;
    QTimer::singleShot(0, this, &service::exitReadyStep);
}

void service::exitReadyStep()
{
    exitScheduled = false;
    if (!exiting || hasConnectionWork())
        return;
    completeApplicationExit();
}

void service::completeApplicationExit()
{
    exitReady = true;
    logConnectionEvent(QStringLiteral("application_exit_ready"), {});
    QCoreApplication::quit();
}

// ---- Subscription and route selection ------------------------------------------------------

QJsonObject service::buildPreparedConfig(const QJsonArray &fromOutbounds, const QStringList &tags,
                                         const QString &selectorDefault) const
{
    return buildConfig(fromOutbounds, tags, controller, controllerSecret, selectorTag, tunEnabled, selectorDefault,
                       localProxyPort);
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
    if (exiting || elevationPending || connecting || disconnecting || cleanupRequired || selectorPending) {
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
    if (route.isEmpty() || !eligible.contains(route)
        || (autoChosen && !subscribe.autoRouteTagsForSubscription(name, eligible).contains(route))) {
        AppDebugStream() << prefix << "Subscription has no selectable default route:" << name;
        return logOperationRejected(operation, QStringLiteral("no_selectable_default_route"));
    }
    const QJsonObject config = buildPreparedConfig(stored.outbounds, eligible, route);
    if (config.isEmpty()) {
        AppDebugStream() << prefix << "Refusing to prepare empty config:" << name;
        return logOperationRejected(operation, QStringLiteral("config_build_failed"));
    }
    resetAttemptSelection();
    const bool sameTags = proxyTags == eligible;
    const bool sameSubscription = selectedSubscription == name;
    const bool sameProxy = selectedProxy == route;
    const bool oldAuto = autoRoute;
    preparedConfig = config;
    outbounds = stored.outbounds;
    configDefaultRoute = route;
    proxyTags = eligible;
    selectedSubscription = name;
    selectedProxy = route;
    autoRoute = autoChosen;
    if (!tag.isEmpty()) {
        if (asAuto)
            subscribe.rememberAutoForSubscription(name);
        else
            subscribe.rememberClusterForSubscription(name, tag);
    }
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
    const std::string decoded = decodeBase64(result.body.toStdString());
    const QStringList lines = QString::fromUtf8(decoded.data(), qsizetype(decoded.size())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    AppDebugStream() << prefix << "Decoded subscription entries:" << lines.size();
    for (const QString &part : lines) {
        const QString line = part.trimmed();
        const qsizetype separator = line.indexOf(QLatin1String("://"));
        if (separator < 0)
            continue;
        const QString scheme = line.left(separator);
        if (buildOutbound(QUrl(line, QUrl::TolerantMode), outbounds, proxyTags, scheme, line)) {
            emit proxyTagsChanged();
        } else {
            const QString lowered = scheme.toLower();
            AppDebugStream() << prefix << "Subscription entry rejected; scheme="
                             << (loggableSchemes().contains(lowered) ? lowered : QStringLiteral("other"));
        }
    }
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

// ---- TUN mode, privileges and the pending connection -------------------------------------

void service::setTunEnabled(bool enabled)
{
    if (enabled == tunEnabled)
        return;
    QJsonObject details{{QStringLiteral("requestedTun"), enabled}};
    const QString operation = QStringLiteral("set_tunnel_mode");
    if (exiting || elevationPending || isConnected || connecting || disconnecting || cleanupRequired
        || selectorPending) {
        Logger() << "[Service] Cannot change tunnel mode while the VPN is active or transitioning";
        logOperationRejected(operation, QStringLiteral("connection_state_guard"), details);
        return;
    }
    if (enabled && !Privilege::usesNativeVpnApi() && !Privilege::isElevated()) {
        Logger() << "[Service] TUN mode requested but no privileges";
        logOperationRejected(operation, QStringLiteral("privileges_required"), details);
        return;
    }
    const bool old = tunEnabled;
    tunEnabled = enabled;
    if (!proxyTags.isEmpty()) {
        QString route;
        bool workingAuto = autoRoute;
        if (!autoRoute) {
            if (proxyTags.contains(selectedProxy))
                route = selectedProxy;
            else if (proxyTags.contains(configDefaultRoute))
                route = configDefaultRoute;
        } else {
            route = subscribe.tagForRememberedSelection(selectedSubscription, proxyTags, &workingAuto);
        }
        if (route.isEmpty() || !prepareCurrentConfig(route)) {
            tunEnabled = old;
            Logger() << "[Service] Failed to update config for tunnel mode";
            logOperationRejected(operation,
                                 route.isEmpty() ? QStringLiteral("no_selectable_default_route")
                                                 : QStringLiteral("config_update_failed"),
                                 details);
            return;
        }
        setSelectedProxy(route);
        setAutoRoute(workingAuto);
    }
    emit tunEnabledChanged();
}

bool service::requestPrivileges()
{
    if (exiting || updateInstalling || elevationPending || isConnected || connecting || disconnecting
        || cleanupRequired || selectorPending)
        return false;
    const QString prefix = QStringLiteral("[Service][RequestPrivileges]: ");
    if (Privilege::isElevated()) {
        Logger() << prefix << "Already have elevated privileges";
        return true;
    }
    Logger() << prefix << "Requesting privilege elevation";
    if (!Privilege::requestPrivileges(QCoreApplication::translate("QObject", "Enable TUN mode for VPN connection")))
        return false;
    emit hasPrivilegesChanged();
    return true;
}

bool service::requestPrivilegesWithPassword(const QString &password)
{
    if (exiting || updateInstalling || elevationPending || isConnected || connecting || disconnecting
        || cleanupRequired || selectorPending)
        return false;
    const QString prefix = QStringLiteral("[Service][RequestPrivilegesWithPassword]: ");
    if (Privilege::isElevated()) {
        Logger() << prefix << "Already have elevated privileges";
        return true;
    }
    Logger() << prefix << "Requesting privilege elevation with password";
    if (!Privilege::requestPrivilegesWithPassword(
            QCoreApplication::translate("QObject", "Enable TUN mode for VPN connection"), password))
        return false;
    emit hasPrivilegesChanged();
    return true;
}

void service::preparePendingConnection(const QString &subUrl, const QString &tag, bool asAuto)
{
    if (exiting || updateInstalling)
        return;
    const qint64 id = subscribe.subscriptionIdForUrl(subUrl);
    const QString userId = auth.userId();
    if (auth.isLoggedIn() && !userId.isEmpty() && id > 0) {
        QSettings settings = appSettings();
        settings.beginGroup(kServiceGroup);
        settings.remove(kPendingSubscription);
        settings.setValue(kPendingSubscriptionId, id);
        settings.setValue(kPendingUserId, userId);
        settings.setValue(kPendingOutbound, tag);
        settings.setValue(kPendingAuto, tag.isEmpty() ? false : asAuto);
        settings.endGroup();
        settings.sync();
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
    QSettings settings = appSettings();
    settings.beginGroup(kServiceGroup);
    removePendingKeys(settings);
    settings.endGroup();
    settings.sync();
}

bool service::resumePendingConnection()
{
    if (exiting || updateInstalling)
        return false;
    const QString prefix = QStringLiteral("[Service][ResumePendingConnection]: ");
    qint64 id = 0;
    QString storedUser;
    QString route;
    bool storedAuto = false;
    {
        QSettings settings = appSettings();
        settings.beginGroup(kServiceGroup);
        id = settings.value(kPendingSubscriptionId).toLongLong();
        storedUser = settings.value(kPendingUserId).toString();
        route = settings.value(kPendingOutbound).toString();
        storedAuto = settings.value(kPendingAuto).toBool();
        removePendingKeys(settings);
        settings.endGroup();
        settings.sync();
    }
    if (id <= 0 || storedUser.isEmpty())
        return false;
    if (!auth.isLoggedIn() || !subscribe.hasFetchedNodes() || isConnected || connecting || disconnecting
        || cleanupRequired)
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
    if (attemptPrepared && generation == noted && !isConnected && !connecting && !disconnecting && !cleanupRequired) {
        ToggleConnection();
        return isConnected || connecting;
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
    if (!attemptRecord.isEmpty())
        details.insert(QStringLiteral("startupAttemptGeneration"), attemptRecord.value(QStringLiteral("attemptGeneration")));
    details.insert(QStringLiteral("startupActive"), startupActive);
    details.insert(QStringLiteral("elapsedMs"), attemptTimer.isValid() ? attemptTimer.elapsed() : qint64(-1));
    details.insert(QStringLiteral("connected"), isConnected);
    details.insert(QStringLiteral("connecting"), connecting);
    details.insert(QStringLiteral("disconnecting"), disconnecting);
    details.insert(QStringLiteral("cleanupRequired"), cleanupRequired);
    details.insert(QStringLiteral("coreStartIssued"), coreStartIssued);
    details.insert(QStringLiteral("coreStopConfirmed"), coreStopConfirmed);
    details.insert(QStringLiteral("selectorPending"), selectorPending);
    details.insert(QStringLiteral("elevationPending"), elevationPending);
    if (exiting)
        details.insert(QStringLiteral("exiting"), true);
    details.insert(QStringLiteral("native"), native);
    if (includeSelection) {
        details.insert(QStringLiteral("selectedOutbound"), selectedProxy);
        details.insert(QStringLiteral("configuredDefault"), configDefaultRoute);
        details.insert(QStringLiteral("authenticated"), auth.isLoggedIn());
        details.insert(QStringLiteral("subscriptionSnapshotLoaded"), subscribe.hasFetchedNodes());
        details.insert(QStringLiteral("controller"), controller);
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
    attemptTimer.start();
    startupActive = true;
    lastSelector = QJsonObject();
    attemptLogFiles.clear();
    expectedTunAddresses.clear();
    const QByteArray configText = QJsonDocument(preparedConfig).toJson(QJsonDocument::Compact);
    attemptRecord = QJsonObject{
        {QStringLiteral("startedAtUtc"), utcNowIso()},
        {QStringLiteral("attemptGeneration"), decimal(generation)},
        {QStringLiteral("source"), source},
        {QStringLiteral("subscriptionId"), QString::number(preparedSubscriptionId)},
        {QStringLiteral("outbound"), preparedRoute},
        {QStringLiteral("auto"), preparedAuto},
        {QStringLiteral("tun"), tunEnabled},
        {QStringLiteral("localProxyPort"), localProxyPort},
        {QStringLiteral("elevated"), Privilege::usesNativeVpnApi() || Privilege::isElevated()},
        {QStringLiteral("routeCount"), int(proxyTags.size())},
        {QStringLiteral("config"),
         QJsonObject{{QStringLiteral("storage"), QStringLiteral("memory")}, {QStringLiteral("bytes"), int(configText.size())}}},
        {QStringLiteral("configSource"), QStringLiteral("startup_memory")},
    };
    try {
        attemptLogFiles = {kernelLogFilePath(), stderrLogFilePath(), stdoutLogFilePath()};
    } catch (const std::exception &error) {
        attemptRecord.insert(QStringLiteral("logPathError"), QString::fromUtf8(error.what()));
        attemptLogFiles.clear();
    }
    if (!preparedConfig.isEmpty()) {
        attemptRecord.insert(QStringLiteral("configController"),
                             preparedConfig.value(QStringLiteral("experimental"))
                                 .toObject()
                                 .value(QStringLiteral("clash_api"))
                                 .toObject()
                                 .value(QStringLiteral("external_controller")));
        for (const QJsonValue &inbound : preparedConfig.value(QStringLiteral("inbounds")).toArray()) {
            if (inbound.toObject().value(QStringLiteral("type")).toString() != QLatin1String("tun"))
                continue;
            for (const QJsonValue &address : inbound.toObject().value(QStringLiteral("address")).toArray()) {
                if (expectedTunAddresses.size() >= 16)
                    break;
                if (address.isString())
                    expectedTunAddresses << address.toString();
            }
        }
        QJsonArray ruleFiles;
        for (const QJsonValue &ruleSet : preparedConfig.value(QStringLiteral("route")).toObject().value(QStringLiteral("rule_set")).toArray()) {
            const QString path = ruleSet.toObject().value(QStringLiteral("path")).toString();
            if (!path.isEmpty())
                ruleFiles.append(fileDigest(path, false));
        }
        attemptRecord.insert(QStringLiteral("ruleFiles"), ruleFiles);
    }
    logConnectionEvent(QStringLiteral("startup_begin"), {{QStringLiteral("startup"), attemptRecord}},
                       ConnectionDiagnosticDetail::Full);
}

void service::finishAttemptRecord(const QString &outcome, const QString &reason)
{
    if (!startupActive)
        return;
    startupActive = false;
    const bool connected = outcome == QLatin1String("connected");
    QJsonObject details{{QStringLiteral("outcome"), outcome},
                        {QStringLiteral("reason"), reason},
                        {QStringLiteral("finishedAtUtc"), utcNowIso()}};
    if (!connected) {
        QJsonArray references;
        const QString from = attemptRecord.value(QStringLiteral("startedAtUtc")).toString();
        const QString to = details.value(QStringLiteral("finishedAtUtc")).toString();
        for (const QString &path : std::as_const(attemptLogFiles))
            references.append(nativeLogReference(path, from, to));
        details.insert(QStringLiteral("nativeLogReferences"), references);
    }
    logConnectionEvent(QStringLiteral("startup_finished"), details,
                       connected ? ConnectionDiagnosticDetail::Compact : ConnectionDiagnosticDetail::Full);
    if (outcome == QLatin1String("failed")) {
        const int port = QUrl(QStringLiteral("http://") + controller).port(0);
        scheduleEnvironmentSnapshot(attemptRecord.value(QStringLiteral("attemptGeneration")).toString(),
                                    quint16(qBound(0, port, 65535)), expectedTunAddresses);
    }
}

void service::logSelectorResult(QJsonObject request, quint64 requestGeneration, const QElapsedTimer &requestTimer,
                                const QString &result)
{
    request.insert(QStringLiteral("result"), result);
    request.insert(QStringLiteral("requestElapsedMs"), requestTimer.elapsed());
    request.insert(QStringLiteral("generationChanged"), generation != requestGeneration);
    if (attemptRecord.value(QStringLiteral("attemptGeneration")).toString() == decimal(requestGeneration))
        lastSelector = request;
    logConnectionEvent(QStringLiteral("selector_result"), {{QStringLiteral("request"), request}},
                       result == QLatin1String("accepted") ? ConnectionDiagnosticDetail::Compact
                                                           : ConnectionDiagnosticDetail::Full);
}
