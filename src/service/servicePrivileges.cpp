#include "service/service.h"

#include "logger/logger.h"
#include "platform/privilege.h"
#include "service/pendingConnectionStore.h"
#include "subscription/subscription.h"
#include "zezova/authHandler.h"
#include "zezova/subscribeHandler.h"

#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QRandomGenerator>

// The connection controller's TUN mode, its privileges and the pending connection that an
// elevated relaunch carries over.

// ---- TUN mode, privileges and the pending connection -------------------------------------

void service::setTunEnabled(bool enabled)
{
    if (enabled == tunEnabled)
        return;
    QJsonObject details{{QStringLiteral("requestedTun"), enabled}};
    const QString operation = QStringLiteral("set_tunnel_mode");
    if (exitGuard.isExiting() || elevationPending || isConnected || phase != Phase::Idle || cleanupRequired
        || engine.selectorInFlight()) {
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

// The elevation handoff's property on the application object: while it is set, the controller
// shows a transition.
bool service::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance()) {
        if (event->type() == QEvent::DynamicPropertyChange
            && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == Privilege::handoffPendingProperty) {
            const bool pending = watched->property(Privilege::handoffPendingProperty).toBool();
            if (pending != elevationPending) {
                elevationPending = pending;
                emit connectionTransitionChanged();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

bool service::requestElevation(const QString &logPrefix, const QString &how,
                               const std::function<bool(const QString &reason)> &request)
{
    if (exitGuard.isExiting() || updateInstalling || elevationPending || isConnected || phase != Phase::Idle
        || cleanupRequired || engine.selectorInFlight())
        return false;
    if (Privilege::isElevated()) {
        Logger() << logPrefix << "Already have elevated privileges";
        return true;
    }
    Logger() << logPrefix << "Requesting privilege elevation" << how;
    if (!request(QCoreApplication::translate("QObject", "Enable TUN mode for VPN connection")))
        return false;
    emit hasPrivilegesChanged();
    return true;
}

bool service::requestPrivileges()
{
    return requestElevation(QStringLiteral("[Service][RequestPrivileges]: "), QString(),
                            [](const QString &reason) { return Privilege::requestPrivileges(reason); });
}

bool service::requestPrivilegesWithPassword(const QString &password)
{
    return requestElevation(QStringLiteral("[Service][RequestPrivilegesWithPassword]: "), QStringLiteral(" with password"),
                            [&password](const QString &reason) {
                                return Privilege::requestPrivilegesWithPassword(reason, password);
                            });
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
    if (!auth.isLoggedIn() || !subscribe.hasFetchedNodes() || isConnected || phase != Phase::Idle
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
    if (hasPreparedAttempt() && generation == noted && !isConnected && phase == Phase::Idle && !cleanupRequired) {
        ToggleConnection();
        return isConnected || phase == Phase::Connecting;
    }
    return false;
}
