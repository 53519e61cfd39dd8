#include "service/routeSelection.h"

#include "config/configBuilder.h"
#include "logger/logger.h"
#include "subscription/subscription.h"
#include "zezova/routeTag.h"
#include "zezova/subscribeHandler.h"

#include <QJsonDocument>

namespace {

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

RouteSelection::RouteSelection(Host &host, SubscribeHandler &subscribe, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_subscribe(subscribe)
{
}

bool RouteSelection::empty() const
{
    return m_preparedConfig.isEmpty() && m_outbounds.isEmpty() && m_tags.isEmpty() && m_subscription.isEmpty()
        && m_route.isEmpty() && !hasPreparedAttempt() && !m_automatic;
}

bool RouteSelection::preparedMatchesSelection() const
{
    return hasPreparedAttempt() && m_subscription == m_preparedSubscription && m_tags.contains(m_preparedRoute)
        && m_preparedRoute == m_configuredDefault && m_preparedAuto == m_automatic
        && (!m_preparedAuto || isAutoSelectableRouteTag(m_preparedRoute));
}

bool RouteSelection::selectionPreparable() const
{
    return !m_route.isEmpty() && m_tags.contains(m_route) && (!m_automatic || isAutoSelectableRouteTag(m_route));
}

QByteArray RouteSelection::takePreparedConfigText()
{
    const QByteArray text = QJsonDocument(m_preparedConfig).toJson(QJsonDocument::Compact);
    m_preparedConfig = QJsonObject();
    return text;
}

void RouteSelection::resetAttempt()
{
    m_preparedConfig = QJsonObject();
    m_preparedSubscription.clear();
    m_preparedRoute.clear();
    m_preparedSubscriptionId = 0;
    m_preparedAuto = false;
}

void RouteSelection::notePreparedAttempt(qint64 subscriptionId)
{
    m_preparedSubscription = m_subscription;
    m_preparedSubscriptionId = subscriptionId < 1 ? m_subscribe.subscriptionIdForUrl(m_subscription) : subscriptionId;
    m_preparedRoute = m_route;
    m_preparedAuto = m_automatic;
}

bool RouteSelection::select(const QString &name, const QString &tag, bool asAuto)
{
    const QString prefix = QStringLiteral("[Service][SelectSubscription]: ");
    const QString operation = QStringLiteral("select_subscription");
    SubscriptionHandler &store = SubscriptionHandler::instance();
    if (!store.hasSubscription(name)) {
        AppDebugStream() << prefix << "Subscription config not loaded:" << name;
        return m_host.rejectOperation(operation, QStringLiteral("subscription_config_not_loaded"), {});
    }
    const ProxyOutbounds stored = store.proxyOutbounds(name);
    if (stored.outbounds.isEmpty() || stored.tags.isEmpty()) {
        AppDebugStream() << prefix << "Subscription config has no outbounds:" << name;
        return m_host.rejectOperation(operation, QStringLiteral("subscription_has_no_outbounds"), {});
    }
    const QStringList eligible = m_subscribe.tierEligibleTagsForSubscription(name, stored.tags);
    if (eligible.isEmpty()) {
        AppDebugStream() << prefix << "Subscription has no tier-eligible tags:" << name;
        return m_host.rejectOperation(operation, QStringLiteral("no_tier_eligible_routes"), {});
    }
    QString route = tag;
    bool autoChosen = asAuto;
    if (tag.isEmpty()) {
        autoChosen = false;
        route = m_subscribe.tagForRememberedSelection(name, eligible, &autoChosen);
    }
    RouteChoice &routes = m_subscribe.routeChoice();
    const RouteRequest request{.automatic = autoChosen, .cluster = {}, .tag = route, .liveTags = nullptr};
    if (route.isEmpty() || routes.tagFor(name, stored.tags, request).isEmpty()) {
        AppDebugStream() << prefix << "Subscription has no selectable default route:" << name;
        return m_host.rejectOperation(operation, QStringLiteral("no_selectable_default_route"), {});
    }
    const Announced before = announced();
    const auto install = [&](const QString &chosen) {
        const QJsonObject config = m_host.buildConfiguration(stored.outbounds, eligible, chosen);
        if (config.isEmpty()) {
            AppDebugStream() << prefix << "Refusing to prepare empty config:" << name;
            return m_host.rejectOperation(operation, QStringLiteral("config_build_failed"), {});
        }
        resetAttempt();
        m_preparedConfig = config;
        m_outbounds = stored.outbounds;
        m_configuredDefault = chosen;
        m_tags = eligible;
        m_subscription = name;
        m_route = chosen;
        m_automatic = autoChosen;
        return true;
    };
    // A route asked for is remembered once installed; a remembered one is only read back.
    if (tag.isEmpty() ? !install(route) : routes.choose(name, stored.tags, request, install).isEmpty())
        return false;
    announceChangesSince(before);
    return true;
}

bool RouteSelection::prepareConfiguration(const QString &requestedRoute)
{
    if (requestedRoute.isEmpty() || !m_tags.contains(requestedRoute)) {
        AppDebugStream() << "[Service][Config]: Refusing invalid selector default:" << requestedRoute;
        return m_host.rejectOperation(QStringLiteral("prepare_config"), QStringLiteral("invalid_selector_default"),
                                      {{QStringLiteral("requestedRoute"), requestedRoute}});
    }
    const QJsonObject config = m_host.buildConfiguration(m_outbounds, m_tags, requestedRoute);
    if (config.isEmpty())
        return m_host.rejectOperation(QStringLiteral("prepare_config"), QStringLiteral("config_build_failed"), {});
    m_preparedConfig = config;
    m_configuredDefault = requestedRoute;
    return true;
}

QString RouteSelection::prepareAgain()
{
    if (m_tags.isEmpty())
        return QString();
    QString route;
    bool workingAuto = m_automatic;
    if (!m_automatic) {
        if (m_tags.contains(m_route))
            route = m_route;
        else if (m_tags.contains(m_configuredDefault))
            route = m_configuredDefault;
    } else {
        route = m_subscribe.tagForRememberedSelection(m_subscription, m_tags, &workingAuto);
    }
    if (route.isEmpty())
        return QStringLiteral("no_selectable_default_route");
    if (!prepareConfiguration(route))
        return QStringLiteral("config_update_failed");
    setRoute(route);
    setAutomatic(workingAuto);
    return QString();
}

void RouteSelection::loadShareLinks(const QString &url, const QByteArray &body)
{
    const QString prefix = QStringLiteral("[Service][LoadSubscription]: ");
    const QStringList lines = shareLinkLines(body);
    AppDebugStream() << prefix << "Decoded subscription entries:" << lines.size();
    const ShareLinkCounts counts = appendShareLinkOutbounds(
        lines, m_outbounds, m_tags, [this] { emit tagsChanged(); },
        [&prefix](const QString &scheme) {
            const QString lowered = scheme.toLower();
            AppDebugStream() << prefix << "Subscription entry rejected; scheme="
                             << (loggableSchemes().contains(lowered) ? lowered : QStringLiteral("other"));
        });
    if (counts.rejected > reportedRefusals)
        AppDebugStream() << prefix << "Further subscription entries rejected:" << counts.rejected - reportedRefusals;
    const QString selectorDefault = m_tags.isEmpty() ? QString() : m_tags.first();
    const QJsonObject config = m_host.buildConfiguration(m_outbounds, m_tags, selectorDefault);
    if (config.isEmpty())
        return;
    SubscriptionHandler::instance().storeSubscription(url, config);
    m_preparedConfig = config;
    m_configuredDefault = selectorDefault;
    m_subscription = url;
    emit subscriptionChanged();
    setRoute(selectorDefault);
    setAutomatic(false);
}

bool RouteSelection::assignRoute(const QString &tag, bool automatic)
{
    m_route = tag;
    return assignAutomatic(automatic);
}

bool RouteSelection::assignAutomatic(bool automatic)
{
    const bool changed = m_automatic != automatic;
    m_automatic = automatic;
    return changed;
}

void RouteSelection::setRoute(const QString &value)
{
    if (m_route == value)
        return;
    m_route = value;
    emit routeChanged();
}

void RouteSelection::setAutomatic(bool value)
{
    if (m_automatic == value)
        return;
    m_automatic = value;
    emit automaticChanged();
}

void RouteSelection::setTags(const QStringList &value)
{
    m_tags = value;
    emit tagsChanged();
}

void RouteSelection::dropOutbounds()
{
    m_outbounds = QJsonArray();
    m_configuredDefault.clear();
}

void RouteSelection::clear()
{
    const Announced before = announced();
    resetAttempt();
    dropOutbounds();
    m_tags.clear();
    m_subscription.clear();
    m_route.clear();
    m_automatic = false;
    announceChangesSince(before);
}

RouteSelection::Announced RouteSelection::announced() const
{
    return {.tags = m_tags, .subscription = m_subscription, .route = m_route, .automatic = m_automatic};
}

void RouteSelection::announceChangesSince(const Announced &before)
{
    // All are compared before the first is announced: a receiver that changes the selection
    // again announces its own change.
    const bool newTags = before.tags != m_tags;
    const bool newSubscription = before.subscription != m_subscription;
    const bool newRoute = before.route != m_route;
    const bool newAutomatic = before.automatic != m_automatic;
    if (newTags)
        emit tagsChanged();
    if (newSubscription)
        emit subscriptionChanged();
    if (newRoute)
        emit routeChanged();
    if (newAutomatic)
        emit automaticChanged();
}
