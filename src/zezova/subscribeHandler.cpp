#include "zezova/subscribeHandler.h"

#include "api/urls.h"
#include "subscription/subscription.h"
#include "subscription/subscriptionPresentation.h"
#include "zezova/authHandler.h"
#include "zezova/countryCatalogue.h"
#include "zezova/pickerNodes.h"
#include "zezova/routeTag.h"
#include "zezova/routeTagFilters.h"
#include "zezova/subscriptionRules.h"

#include <QDateTime>
#include <QList>
#include <QUrl>

namespace {

const QString &autoSelection = RememberedSelections::automatic;
const QString &clusterSelectionPrefix = RememberedSelections::clusterPrefix;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString configUrlFor(const QString &token)
{
    return subscriptionConfigUrl(API::Urls::apiSubscribe, token).toString();
}

} // namespace

SubscribeHandler &SubscribeHandler::instance()
{
    static SubscribeHandler handler(AuthHandler::instance(), SubscriptionPresentation::instance());
    return handler;
}

SubscribeHandler::SubscribeHandler(AuthHandler &auth, SubscriptionPresentation &presentation, QObject *parent)
    : QObject(parent)
    , auth(auth)
    , presentation(presentation)
    , listFetch(auth)
{
    userId = normalizedUserId(auth.userId());
    sessionGeneration = auth.sessionGeneration();
    selections.takeLegacySettings();
    connect(&auth, &AuthHandler::isLoggedInChanged, this, &SubscribeHandler::resetForSession);
    connect(&auth, &AuthHandler::sessionGenerationChanged, this, &SubscribeHandler::resetForSession);
    connect(&auth, &AuthHandler::userIdChanged, this, &SubscribeHandler::onUserIdChanged);
    connect(&presentation, &SubscriptionPresentation::changed, this, &SubscribeHandler::onPresentationChanged);

    connect(&listFetch, &SubscriptionListFetch::loadingChanged, this, &SubscribeHandler::isLoadingChanged);
    connect(&listFetch, &SubscriptionListFetch::snapshotAccepted, this, &SubscribeHandler::applySnapshot);
    connect(&listFetch, &SubscriptionListFetch::listShown, this, &SubscribeHandler::showList);
    connect(&listFetch, &SubscriptionListFetch::nodesFetched, this, &SubscribeHandler::nodesFetched);
    connect(&listFetch, &SubscriptionListFetch::fetchFailed, this, &SubscribeHandler::fetchFailed);
    connect(&listFetch, &SubscriptionListFetch::backgroundRefreshFailed, this,
            &SubscribeHandler::connectionValidationRefreshFailed);
    connect(&listFetch, &SubscriptionListFetch::freeSubscriptionClaimed, this,
            &SubscribeHandler::freeSubscriptionClaimed);
    connect(&listFetch, &SubscriptionListFetch::freeSubscriptionClaimUnavailable, this,
            &SubscribeHandler::freeSubscriptionClaimUnavailable);
    connect(&listFetch, &SubscriptionListFetch::freeSubscriptionClaimFailed, this,
            &SubscribeHandler::freeSubscriptionClaimFailed);
}

SubscribeHandler::~SubscribeHandler() = default;

// ---- Fetch and refresh -----------------------------------------------------------------------

bool SubscribeHandler::fetchNodes()
{
    return listFetch.fetch();
}

bool SubscribeHandler::refreshNodesInBackground()
{
    return listFetch.refreshInBackground(m_hasFetchedNodes);
}

bool SubscribeHandler::ensureNodesLoaded()
{
    return m_hasFetchedNodes || listFetch.fetch();
}

bool SubscribeHandler::claimFreeSubscription()
{
    return listFetch.claimFreeSubscription();
}

void SubscribeHandler::applySnapshot(const std::vector<API::UserSubscribeItem> &list)
{
    m_connectionValidationSnapshot = list;
    m_hasConnectionValidationSnapshot = true;
    migrateRememberedSelections(m_connectionValidationSnapshot);
    emit connectionValidationSnapshotUpdated();
}

void SubscribeHandler::showList(const std::vector<API::UserSubscribeItem> &shown)
{
    subscriptions = shown;
    presentation.sortSubscriptions(subscriptions);
    m_hasFetchedNodes = true;
    emit subscriptionsChanged();
}

// ---- Session binding -------------------------------------------------------------------------

void SubscribeHandler::resetForSession()
{
    const bool wasLoading = listFetch.cancel();
    const int generation = listFetch.generation();
    const qulonglong newGeneration = auth.sessionGeneration();
    const bool dropped = !subscriptions.empty() || !m_connectionValidationSnapshot.empty() || m_hasFetchedNodes
        || m_hasConnectionValidationSnapshot;
    subscriptions.clear();
    m_connectionValidationSnapshot.clear();
    m_hasFetchedNodes = false;
    m_hasConnectionValidationSnapshot = false;

    const QString newUserId = normalizedUserId(auth.userId());
    const bool userChanged = newUserId != userId;
    const bool loggedIn = auth.isLoggedIn();
    if (!loggedIn || (!userId.isEmpty() && userChanged) || (sessionGeneration != newGeneration && sessionGeneration != 0))
        selections.clearMigration();
    if (!loggedIn || sessionGeneration != newGeneration || userChanged) {
        recordsByUrl.clear();
        selections.clearPending();
    }
    userId = newUserId;
    sessionGeneration = newGeneration;
    SubscriptionHandler::instance().clearSubscriptions();

    if (wasLoading) {
        if (listFetch.generation() != generation)
            return;
        if (auth.sessionGeneration() == newGeneration)
            emit isLoadingChanged();
    }
    if (dropped && listFetch.generation() == generation && auth.sessionGeneration() == newGeneration)
        emit subscriptionsChanged();
}

void SubscribeHandler::onUserIdChanged()
{
    const QString newUserId = auth.isLoggedIn() ? normalizedUserId(auth.userId()) : QString();
    if (newUserId == userId)
        return;
    if (!newUserId.isEmpty() && userId.isEmpty()) {
        // The id arrived after sign-in: the lists stay, the remembered choices become reachable.
        userId = newUserId;
        if (m_hasConnectionValidationSnapshot)
            migrateRememberedSelections(m_connectionValidationSnapshot);
        else if (m_hasFetchedNodes)
            migrateRememberedSelections(subscriptions);
        ++m_rememberedSelectionRevision;
        emit rememberedSelectionChanged();
        return;
    }
    resetForSession();
}

void SubscribeHandler::onPresentationChanged()
{
    QList<qint64> before;
    for (const API::UserSubscribeItem &item : subscriptions)
        before << item.id;
    presentation.sortSubscriptions(subscriptions);
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (subscriptions[std::size_t(i)].id != before.at(i)) {
            emit subscriptionsChanged();
            return;
        }
    }
}

// ---- Lookups ---------------------------------------------------------------------------------

QString SubscribeHandler::configUrlOf(const API::UserSubscribeItem &item) const
{
    return configUrlFor(item.token);
}

QString SubscribeHandler::currentTier() const
{
    return subscriptions.empty() ? QString() : tierForPlanKind(subscriptions.front().tier());
}

bool SubscribeHandler::currentTierIsFree() const
{
    return !subscriptions.empty() && subscriptions.front().tier() == API::SubscribeTier::Free;
}

QString SubscribeHandler::subscriptionUrlAt(int index) const
{
    if (index < 0 || index >= subscriptionCount())
        return QString();
    return configUrlOf(subscriptions[std::size_t(index)]);
}

QVariantMap SubscribeHandler::getSubscription(int index) const
{
    if (index < 0 || index >= subscriptionCount())
        return QVariantMap();
    const API::UserSubscribeItem &item = subscriptions[std::size_t(index)];
    const QString url = subscriptionUrlAt(index);
    const int nodeCount = url.isEmpty() ? 0 : int(buildNodeList(configTags(url)).size());
    return QVariantMap{
        {QStringLiteral("id"), qlonglong(item.id)},
        {QStringLiteral("id_string"), item.id > 0 ? QString::number(item.id) : QString()},
        {QStringLiteral("name"), item.subscribe.name},
        {QStringLiteral("token"), item.token},
        {QStringLiteral("traffic"), qlonglong(item.traffic)},
        {QStringLiteral("download"), qlonglong(item.download)},
        {QStringLiteral("upload"), qlonglong(item.upload)},
        {QStringLiteral("has_remaining_traffic"), !trafficUsedUp(item)},
        {QStringLiteral("expire_time"), qlonglong(subscriptionTimeMs(item.expire_time))},
        {QStringLiteral("reset_time"), qlonglong(subscriptionTimeMs(item.reset_time))},
        {QStringLiteral("replacement"), double(item.subscribe.replacement) / 100.0},
        {QStringLiteral("device_limit"), item.subscribe.device_limit},
        {QStringLiteral("reset_cycle"), item.subscribe.reset_cycle},
        {QStringLiteral("renewal_reset"), item.subscribe.renewal_reset},
        {QStringLiteral("can_reset_traffic"),
         item.tier() == API::SubscribeTier::Vip && item.subscribe.replacement > 0},
        {QStringLiteral("node_count"), nodeCount},
        {QStringLiteral("created_at"), qlonglong(subscriptionTimeMs(item.created_at))},
        {QStringLiteral("subscribe_id"), item.subscribe_id},
        {QStringLiteral("subscribe_id_string"), item.subscribe_id_string},
        {QStringLiteral("tier"), tierForPlanKind(item.tier())},
        {QStringLiteral("url"), url},
    };
}

QString SubscribeHandler::subscriptionTier(int index) const
{
    if (index < 0 || index >= subscriptionCount())
        return QString();
    return tierForPlanKind(subscriptions[std::size_t(index)].tier());
}

bool SubscribeHandler::subscriptionTierIsFree(int index) const
{
    return index >= 0 && index < subscriptionCount()
        && subscriptions[std::size_t(index)].tier() == API::SubscribeTier::Free;
}

qint64 SubscribeHandler::subscriptionIdForUrl(const QString &subscriptionUrl) const
{
    const QString token = subscriptionTokenFromUrl(subscriptionUrl);
    if (token.isEmpty())
        return 0;
    for (const API::UserSubscribeItem &item : subscriptions) {
        if (item.token == token)
            return item.id;
    }
    for (const API::UserSubscribeItem &item : m_connectionValidationSnapshot) {
        if (item.token == token)
            return item.id;
    }
    return 0;
}

QString SubscribeHandler::subscriptionIdStringForUrl(const QString &subscriptionUrl) const
{
    const qint64 id = subscriptionIdForUrl(subscriptionUrl);
    return id > 0 ? QString::number(id) : QString();
}

QString SubscribeHandler::subscriptionUrlForIdString(const QString &subscriptionId) const
{
    bool ok = false;
    const qlonglong id = subscriptionId.toLongLong(&ok, 10);
    if (!ok || id <= 0)
        return QString();
    for (const API::UserSubscribeItem &item : subscriptions) {
        if (item.id == id && !item.token.isEmpty())
            return configUrlOf(item);
    }
    return QString();
}

QString SubscribeHandler::tierForUrl(const QString &subscriptionUrl) const
{
    if (subscriptionUrl.isEmpty())
        return QString();
    const auto cached = recordsByUrl.constFind(subscriptionUrl);
    if (cached != recordsByUrl.constEnd())
        return cached->tier;
    for (const API::UserSubscribeItem &item : subscriptions) {
        if (configUrlOf(item) == subscriptionUrl)
            return tierForPlanKind(item.tier());
    }
    return QString();
}

QStringList SubscribeHandler::configTags(const QString &subscriptionUrl) const
{
    return SubscriptionHandler::instance().proxyOutbounds(subscriptionUrl).tags;
}

// ---- Usability -------------------------------------------------------------------------------

QString SubscribeHandler::usabilityIssue(const QString &subscriptionUrl, qint64 subscriptionId) const
{
    if (subscriptionUrl.isEmpty() && subscriptionId <= 0)
        return QStringLiteral("subscription_unavailable");
    const bool useSnapshot = m_hasConnectionValidationSnapshot;
    const std::vector<API::UserSubscribeItem> &list = useSnapshot ? m_connectionValidationSnapshot : subscriptions;
    const bool strict = useSnapshot || m_hasFetchedNodes;
    if (useSnapshot && list.empty())
        return QStringLiteral("subscription_verify_failed");
    const API::UserSubscribeItem *found = nullptr;
    for (const API::UserSubscribeItem &item : list) {
        if (subscriptionId > 0 ? item.id == subscriptionId : configUrlOf(item) == subscriptionUrl) {
            found = &item;
            break;
        }
    }
    if (!found)
        return strict ? QStringLiteral("subscription_verify_failed") : QString();
    if (found->token.isEmpty() || static_cast<unsigned>(found->status) > 2u)
        return QStringLiteral("subscription_unavailable");
    if (hasExpired(*found, nowMs()))
        return QStringLiteral("subscription_expired");
    if (trafficUsedUp(*found))
        return QStringLiteral("no_remaining_traffic");
    return QString();
}

QString SubscribeHandler::connectionUsabilityIssueForSubscription(const QString &subscriptionUrl,
                                                                  qlonglong subscriptionId) const
{
    return usabilityIssue(subscriptionUrl, subscriptionId);
}

QString SubscribeHandler::connectionUsabilityIssueForSubscription(const QString &subscriptionUrl) const
{
    return usabilityIssue(subscriptionUrl, 0);
}

QString SubscribeHandler::connectionUsabilityIssueForSubscriptionIdString(const QString &subscriptionUrl,
                                                                          const QString &subscriptionId) const
{
    bool ok = false;
    const qlonglong id = subscriptionId.toLongLong(&ok, 10);
    return usabilityIssue(subscriptionUrl, ok && id > 0 ? id : 0);
}

bool SubscribeHandler::isSubscriptionUsableForConnection(const QString &subscriptionUrl) const
{
    return usabilityIssue(subscriptionUrl, 0).isEmpty();
}

QString SubscribeHandler::connectionTerminationIssueForSubscription(const QString &subscriptionUrl,
                                                                    qlonglong subscriptionId) const
{
    return terminationIssueCode(subscriptionTerminationIssue(m_hasConnectionValidationSnapshot,
                                                             m_connectionValidationSnapshot, subscriptionId,
                                                             subscriptionTokenFromUrl(subscriptionUrl), nowMs()));
}

QString SubscribeHandler::connectionTerminationIssueForSubscription(const QString &subscriptionUrl) const
{
    return connectionTerminationIssueForSubscription(subscriptionUrl, 0);
}

// ---- Route tags and route choice ---------------------------------------------------------------

QVariantMap SubscribeHandler::routeGroupForTag(const QString &tag) const
{
    return routeGroupMapForTag(tag);
}

QStringList SubscribeHandler::autoRouteTagsForSubscription(const QString &subscriptionUrl, const QStringList &tags) const
{
    if (subscriptionUrl.isEmpty())
        return QStringList();
    bool svip = false;
    const auto cached = recordsByUrl.constFind(subscriptionUrl);
    if (cached != recordsByUrl.constEnd()) {
        svip = cached->svip;
    } else {
        for (const API::UserSubscribeItem &item : subscriptions) {
            if (configUrlOf(item) == subscriptionUrl) {
                svip = item.isSvip();
                break;
            }
        }
    }
    return filterTagsForTier(tags, tierForUrl(subscriptionUrl), svip);
}

QStringList SubscribeHandler::availableTagsForSubscription(const QString &subscriptionUrl,
                                                           const QStringList &availableTags) const
{
    // The given URL may carry an old token of the subscription: re-point it to the current one.
    const qint64 id = knownSubscriptionId(subscriptionUrl);
    const QString currentUrl = id > 0 ? subscriptionUrlForIdString(QString::number(id)) : QString();
    const SubscriptionHandler &store = SubscriptionHandler::instance();
    const QString storeUrl = !currentUrl.isEmpty() && store.hasSubscription(currentUrl) ? currentUrl : subscriptionUrl;
    const QStringList kept = store.hasSubscription(storeUrl)
        ? filterTagsByAvailability(store.proxyOutbounds(storeUrl).tags, availableTags)
        : availableTags;
    return autoRouteTagsForSubscription(currentUrl.isEmpty() ? subscriptionUrl : currentUrl, kept);
}

QStringList SubscribeHandler::tierEligibleTagsForSubscription(const QString &subscriptionUrl,
                                                              const QStringList &tags) const
{
    if (subscriptionUrl.isEmpty() || tags.isEmpty())
        return QStringList();
    return filterTagsByFreeMarker(tags, tierClass(tierForUrl(subscriptionUrl)));
}

const API::UserSubscribeItem *SubscribeHandler::pickableSubscription(int index) const
{
    if (index < 0 || index >= subscriptionCount())
        return nullptr;
    const API::UserSubscribeItem &item = subscriptions[std::size_t(index)];
    if (!isUsableSubscription(item, nowMs()) || subscriptionUrlAt(index).isEmpty())
        return nullptr;
    return &item;
}

QString SubscribeHandler::pickedTag(int index, RouteRequest request) const
{
    if (!pickableSubscription(index))
        return QString();
    const QString url = subscriptionUrlAt(index);
    return routes.tagFor(url, configTags(url), request);
}

QString SubscribeHandler::randomTagForSubscription(int subscriptionIndex) const
{
    return pickedTag(subscriptionIndex, {.automatic = true, .cluster = {}, .tag = {}, .liveTags = nullptr});
}

QString SubscribeHandler::randomAvailableTagForSubscription(int subscriptionIndex,
                                                            const QStringList &availableTags) const
{
    return pickedTag(subscriptionIndex, {.automatic = true, .cluster = {}, .tag = {}, .liveTags = &availableTags});
}

QString SubscribeHandler::randomTagForCluster(int subscriptionIndex, const QString &cluster) const
{
    return pickedTag(subscriptionIndex, {.automatic = false, .cluster = cluster, .tag = {}, .liveTags = nullptr});
}

QString SubscribeHandler::randomAvailableTagForCluster(int subscriptionIndex, const QString &cluster,
                                                       const QStringList &availableTags) const
{
    return pickedTag(subscriptionIndex, {.automatic = false, .cluster = cluster, .tag = {}, .liveTags = &availableTags});
}

QString SubscribeHandler::clusterForTag(int subscriptionIndex, const QString &tag) const
{
    const QString url = subscriptionUrlAt(subscriptionIndex);
    if (tag.isEmpty() || url.isEmpty() || !configTags(url).contains(tag))
        return QString();
    return tierEligibleTagsForSubscription(url, {tag}).contains(tag) ? routeGroupKeyForTag(tag) : QString();
}

QVariantList SubscribeHandler::getNodes(int subscriptionIndex) const
{
    const QString url = subscriptionUrlAt(subscriptionIndex);
    if (url.isEmpty())
        return QVariantList();
    const int planTier = int(subscriptions[std::size_t(subscriptionIndex)].tier());
    const bool free = planTier == int(API::SubscribeTier::Free);
    // A free plan sees the paid nodes, locked, and never its FREE tags.
    QVariantList nodes =
        sortPickerNodes(buildNodeList(filterTagsByFreeMarker(configTags(url), free ? 3 : planTier)));
    if (free) {
        for (QVariant &node : nodes) {
            QVariantMap map = node.toMap();
            map[QStringLiteral("enabled")] = false;
            node = map;
        }
    }
    return nodes;
}

QVariantList SubscribeHandler::getNodesForAvailableTags(int subscriptionIndex, const QStringList &availableTags) const
{
    const QString url = subscriptionUrlAt(subscriptionIndex);
    if (url.isEmpty())
        return QVariantList();
    const int planTier = int(subscriptions[std::size_t(subscriptionIndex)].tier());
    if (planTier == int(API::SubscribeTier::Free))
        return getNodes(subscriptionIndex);
    const QStringList kept = filterTagsByFreeMarker(filterTagsByAvailability(configTags(url), availableTags), planTier);
    return sortPickerNodes(buildNodeList(kept));
}

QString SubscribeHandler::clusterFlagIconPath(const QString &cluster) const
{
    const QString code = normalizeClusterCode(clusterOfRouteGroupKey(cluster));
    if (code.isEmpty())
        return QString();
    return QStringLiteral("qrc:/flags/") + code + QStringLiteral(".png");
}

QString SubscribeHandler::clusterDisplayName(const QString &cluster, const QString &language) const
{
    const QString text = clusterOfRouteGroupKey(cluster);
    const QString code = normalizeClusterCode(text).toUpper();
    if (code.isEmpty())
        return text;
    const bool chinese = language == QLatin1String("zh") || language.startsWith(QLatin1String("zh-"));
    const QString name = chinese ? chineseCountryName(code) : englishCountryName(code);
    return name.isEmpty() ? text : name;
}

// ---- Remembered selections -------------------------------------------------------------------

qint64 SubscribeHandler::knownSubscriptionId(const QString &subscriptionUrl) const
{
    const auto cached = recordsByUrl.constFind(subscriptionUrl);
    return cached != recordsByUrl.constEnd() ? cached->subscriptionId : subscriptionIdForUrl(subscriptionUrl);
}

RememberedSelections::Owner SubscribeHandler::selectionOwner() const
{
    const bool current = auth.isLoggedIn() && sessionGeneration == auth.sessionGeneration();
    const QString signedIn = normalizedUserId(auth.userId());
    RememberedSelections::Owner owner;
    if (current && !userId.isEmpty() && userId == signedIn)
        owner.userId = userId;
    owner.pendingAllowed = current && userId.isEmpty() && signedIn.isEmpty();
    return owner;
}

void SubscribeHandler::writeRememberedSelection(const QString &subscriptionUrl, const QString &value)
{
    if (!selections.write(selectionOwner(), knownSubscriptionId(subscriptionUrl), value))
        return;
    ++m_rememberedSelectionRevision;
    emit rememberedSelectionChanged();
}

QString SubscribeHandler::readRememberedSelection(const QString &subscriptionUrl) const
{
    return selections.read(selectionOwner(), knownSubscriptionId(subscriptionUrl));
}

void SubscribeHandler::rememberAutoForSubscription(const QString &subscriptionUrl)
{
    writeRememberedSelection(subscriptionUrl, autoSelection);
}

void SubscribeHandler::rememberClusterForSubscription(const QString &subscriptionUrl, const QString &tag)
{
    if (tierForUrl(subscriptionUrl) == QLatin1String("free"))
        return;
    if (!tierEligibleTagsForSubscription(subscriptionUrl, {tag}).contains(tag))
        return;
    const QString key = routeGroupKeyForTag(tag);
    if (!key.isEmpty())
        writeRememberedSelection(subscriptionUrl, clusterSelectionPrefix + key);
}

bool SubscribeHandler::rememberedAutoForSubscription(const QString &subscriptionUrl) const
{
    if (tierForUrl(subscriptionUrl) == QLatin1String("free"))
        return true;
    const QString value = readRememberedSelection(subscriptionUrl);
    return value.isEmpty() || value == autoSelection;
}

QString SubscribeHandler::rememberedClusterForSubscription(const QString &subscriptionUrl) const
{
    if (tierForUrl(subscriptionUrl) == QLatin1String("free"))
        return QString();
    const QString value = readRememberedSelection(subscriptionUrl);
    if (value.isEmpty() || value == autoSelection)
        return QString();
    if (value.startsWith(clusterSelectionPrefix)) {
        const QString key = value.mid(clusterSelectionPrefix.size());
        const QStringList eligible = tierEligibleTagsForSubscription(subscriptionUrl, configTags(subscriptionUrl));
        return tagsForRouteGroupKey(eligible, key).isEmpty() ? QString() : key;
    }
    return tierEligibleTagsForSubscription(subscriptionUrl, {value}).contains(value) ? routeGroupKeyForTag(value)
                                                                                     : QString();
}

QString SubscribeHandler::tagForRememberedSelection(const QString &subscriptionUrl, const QStringList &tags,
                                                    bool *autoChosen) const
{
    auto chooseAutomatically = [&](const QStringList &autoTags) {
        if (autoChosen)
            *autoChosen = true;
        return uniformRandomTag(autoTags);
    };
    if (autoChosen)
        *autoChosen = false;
    const QStringList eligible = tierEligibleTagsForSubscription(subscriptionUrl, tags);
    const QStringList autoTags = autoRouteTagsForSubscription(subscriptionUrl, tags);
    if (eligible.isEmpty())
        return QString();
    if (tierForUrl(subscriptionUrl) == QLatin1String("free"))
        return chooseAutomatically(autoTags);
    const QString value = readRememberedSelection(subscriptionUrl);
    if (value.startsWith(clusterSelectionPrefix)) {
        const QStringList matched = tagsForRouteGroupKey(eligible, value.mid(clusterSelectionPrefix.size()));
        return matched.isEmpty() ? chooseAutomatically(autoTags) : preferredRandomTag(matched);
    }
    if (!value.isEmpty() && value != autoSelection && eligible.contains(value))
        return value;
    return chooseAutomatically(autoTags);
}

bool SubscribeHandler::hasAvailableRouteForSubscription(int subscriptionIndex) const
{
    if (!pickableSubscription(subscriptionIndex))
        return false;
    const QString url = subscriptionUrlAt(subscriptionIndex);
    return !tagForRememberedSelection(url, configTags(url)).isEmpty();
}

void SubscribeHandler::migrateRememberedSelections(const std::vector<API::UserSubscribeItem> &list)
{
    for (const API::UserSubscribeItem &item : list) {
        if (item.id <= 0 || item.token.isEmpty())
            continue;
        const UrlRecord record{item.id, tierForPlanKind(item.tier()), item.isSvip()};
        // Older URLs of the same subscription (an earlier token) follow its current plan.
        for (auto it = recordsByUrl.begin(); it != recordsByUrl.end(); ++it) {
            if (it->subscriptionId == item.id)
                *it = record;
        }
        recordsByUrl.insert(configUrlOf(item), record);
    }
    const bool settingsOk = selections.migrate(selectionOwner(), list);
    if (!userId.isEmpty() && settingsOk)
        selections.clearMigration();
}
