#include "zezova/subscribeHandler.h"

#include "api/jsonRead.h"
#include "api/urls.h"
#include "logger/logger.h"
#include "main/appSettings.h"
#include "network/apiClient.h"
#include "network/clientIdentity.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "subscription/subscription.h"
#include "subscription/subscriptionPresentation.h"
#include "zezova/authHandler.h"
#include "zezova/countryCatalogue.h"
#include "zezova/pickerNodes.h"
#include "zezova/routeTag.h"
#include "zezova/routeTagFilters.h"
#include "zezova/subscriptionRules.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include <optional>

namespace {

const QString notLoggedIn = QStringLiteral("Not logged in");
const QString sessionVerificationUnavailable =
    QStringLiteral("Session verification temporarily unavailable. Please try again.");
const QString currentSubscriptionsFailed = QStringLiteral("Failed to fetch current subscriptions");
const QString configFailed = QStringLiteral("Failed to fetch subscription config");

const QString autoSelection = QStringLiteral("[[auto]]");
const QString clusterSelectionPrefix = QStringLiteral("[[cluster]]");
const QString selectionsGroup = QStringLiteral("Service/Selections/");
const QString migrationGroup = QStringLiteral("Service/SelectionMigration");
const QString lastSelectionGroup = QStringLiteral("Service/LastSelection");
const QString tierGroup = QStringLiteral("Service/SubscriptionTier");
constexpr qsizetype maxSelectionLength = 1024;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString configUrlFor(const QString &token)
{
    return subscriptionConfigUrl(API::Urls::apiSubscribe, token).toString();
}

// The config URL carries the subscription token: diagnostics name the URL without it, and
// drop it from any text the network layer copied it into.
QString withoutToken(QString text, const QString &token)
{
    if (token.isEmpty())
        return text;
    const QString redacted = QStringLiteral("[redacted]");
    text.replace(token, redacted);
    text.replace(QString::fromLatin1(QUrl::toPercentEncoding(token)), redacted);
    return text;
}

QJsonObject withoutToken(const QJsonObject &fields, const QString &token)
{
    QJsonObject out;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        out.insert(it.key(), it.value().isString() ? QJsonValue(withoutToken(it.value().toString(), token)) : it.value());
    return out;
}

QString diagnosticConfigUrl(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded | QUrl::RemoveQuery) + QStringLiteral("?token=[redacted]");
}

const QRegularExpression &waitingTimePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\b(\\d+)\\s+seconds?\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Paid plans that ran out of traffic and can be topped up: shown when nothing is usable.
bool isRechargeableSubscription(const API::UserSubscribeItem &item, qint64 now)
{
    return !hasExpired(item, now) && trafficUsedUp(item) && item.tier() == API::SubscribeTier::Vip
        && item.subscribe.replacement > 0;
}

} // namespace

struct SubscribeHandler::RefreshBatch
{
    int generation = 0;
    bool background = false;
    bool publishDisplaySnapshot = false;
    QElapsedTimer startTimer;
    QUrl listUrl;
    QString configBase;
};

// The config downloads of one batch.
// Configuration downloads of one batch run this many at a time, however long the list is.
constexpr std::size_t kConcurrentConfigDownloads = 4;

struct SubscribeHandler::DownloadSet
{
    int outstanding = 0;
    std::size_t next = 0; // the first subscription whose download has not started
    bool failed = false;
    // In the order of `shown`, whatever order the downloads end in.
    std::vector<std::optional<SubscriptionContent>> contents;
    std::vector<API::UserSubscribeItem> shown;
};

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString normalizeRememberedSelection(const QString &value)
{
    if (value == autoSelection)
        return value;
    const QString key =
        value.startsWith(clusterSelectionPrefix) ? value.mid(clusterSelectionPrefix.size()) : routeGroupKeyForTag(value);
    const QString cluster = clusterOfRouteGroupKey(key);
    if (key.isEmpty() || cluster.isEmpty() || cluster.contains(QLatin1String("://"))
        || cluster.contains(QLatin1Char('\n')) || value.size() > maxSelectionLength)
        return QString();
    return clusterSelectionPrefix + key;
}

SubscribeHandler &SubscribeHandler::instance()
{
    static SubscribeHandler handler(AuthHandler::instance(), SubscriptionPresentation::instance());
    return handler;
}

SubscribeHandler::SubscribeHandler(AuthHandler &auth, SubscriptionPresentation &presentation, QObject *parent)
    : QObject(parent)
    , auth(auth)
    , presentation(presentation)
{
    userId = normalizedUserId(auth.userId());
    sessionGeneration = auth.sessionGeneration();
    removeLegacySubscriptionSettings();
    connect(&auth, &AuthHandler::isLoggedInChanged, this, &SubscribeHandler::resetForSession);
    connect(&auth, &AuthHandler::sessionGenerationChanged, this, &SubscribeHandler::resetForSession);
    connect(&auth, &AuthHandler::userIdChanged, this, &SubscribeHandler::onUserIdChanged);
    connect(&presentation, &SubscriptionPresentation::changed, this, &SubscribeHandler::onPresentationChanged);
}

SubscribeHandler::~SubscribeHandler() = default;

// ---- Session binding -------------------------------------------------------------------------

void SubscribeHandler::resetForSession()
{
    const int generation = ++fetchGeneration;
    const qulonglong newGeneration = auth.sessionGeneration();
    backgroundRefreshInFlight = false;
    const bool wasLoading = m_isLoading;
    m_isLoading = false;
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
        clearSelectionMigration();
    if (!loggedIn || sessionGeneration != newGeneration || userChanged) {
        tierByUrl.clear();
        svipByUrl.clear();
        subscriptionIdByUrl.clear();
        pendingSelections.clear();
    }
    userId = newUserId;
    sessionGeneration = newGeneration;
    SubscriptionHandler::instance().clearSubscriptions();

    if (wasLoading) {
        if (fetchGeneration != generation)
            return;
        if (auth.sessionGeneration() == newGeneration)
            emit isLoadingChanged();
    }
    if (dropped && fetchGeneration == generation && auth.sessionGeneration() == newGeneration)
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
    const qint64 used = qMax<qint64>(item.download, 0) + qMax<qint64>(item.upload, 0);
    const int nodeCount = url.isEmpty() ? 0 : int(buildNodeList(configTags(url)).size());
    return QVariantMap{
        {QStringLiteral("id"), qlonglong(item.id)},
        {QStringLiteral("id_string"), item.id > 0 ? QString::number(item.id) : QString()},
        {QStringLiteral("name"), item.subscribe.name},
        {QStringLiteral("token"), item.token},
        {QStringLiteral("traffic"), qlonglong(item.traffic)},
        {QStringLiteral("download"), qlonglong(item.download)},
        {QStringLiteral("upload"), qlonglong(item.upload)},
        {QStringLiteral("has_remaining_traffic"), item.traffic <= 0 || used < item.traffic},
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
    const auto cached = tierByUrl.constFind(subscriptionUrl);
    if (cached != tierByUrl.constEnd())
        return *cached;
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
    const auto cached = svipByUrl.constFind(subscriptionUrl);
    if (cached != svipByUrl.constEnd()) {
        svip = *cached;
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
    const auto cachedId = subscriptionIdByUrl.constFind(subscriptionUrl);
    const qint64 id = cachedId != subscriptionIdByUrl.constEnd() ? *cachedId : subscriptionIdForUrl(subscriptionUrl);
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

QString SubscribeHandler::randomTagForSubscription(int subscriptionIndex) const
{
    if (!pickableSubscription(subscriptionIndex))
        return QString();
    const QString url = subscriptionUrlAt(subscriptionIndex);
    return uniformRandomTag(autoRouteTagsForSubscription(url, configTags(url)));
}

QString SubscribeHandler::randomAvailableTagForSubscription(int subscriptionIndex,
                                                            const QStringList &availableTags) const
{
    if (!pickableSubscription(subscriptionIndex))
        return QString();
    return uniformRandomTag(availableTagsForSubscription(subscriptionUrlAt(subscriptionIndex), availableTags));
}

QString SubscribeHandler::randomClusterTag(int index, const QString &cluster, const QStringList *availableTags) const
{
    if (!pickableSubscription(index))
        return QString();
    const QString url = subscriptionUrlAt(index);
    // Free plans route automatically; they choose no cluster.
    if (tierForUrl(url) == QLatin1String("free"))
        return QString();
    QStringList tags = configTags(url);
    if (availableTags)
        tags = filterTagsByAvailability(tags, *availableTags);
    return preferredRandomTag(tagsForRouteGroupKey(tierEligibleTagsForSubscription(url, tags), cluster));
}

QString SubscribeHandler::randomTagForCluster(int subscriptionIndex, const QString &cluster) const
{
    return randomClusterTag(subscriptionIndex, cluster, nullptr);
}

QString SubscribeHandler::randomAvailableTagForCluster(int subscriptionIndex, const QString &cluster,
                                                       const QStringList &availableTags) const
{
    return randomClusterTag(subscriptionIndex, cluster, &availableTags);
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

QString SubscribeHandler::selectionSettingsKey(const QString &subscriptionUrl) const
{
    const auto cached = subscriptionIdByUrl.constFind(subscriptionUrl);
    const qint64 id = cached != subscriptionIdByUrl.constEnd() ? *cached : subscriptionIdForUrl(subscriptionUrl);
    if (!auth.isLoggedIn() || sessionGeneration != auth.sessionGeneration() || userId.isEmpty() || id <= 0
        || userId != normalizedUserId(auth.userId()))
        return QString();
    return selectionsGroup + userId + QLatin1Char('/') + QString::number(id);
}

bool SubscribeHandler::mayHoldPendingSelection(qint64 subscriptionId) const
{
    return auth.isLoggedIn() && sessionGeneration == auth.sessionGeneration() && userId.isEmpty()
        && normalizedUserId(auth.userId()).isEmpty() && subscriptionId >= 1;
}

void SubscribeHandler::writeRememberedSelection(const QString &subscriptionUrl, const QString &value)
{
    const QString key = selectionSettingsKey(subscriptionUrl);
    if (!key.isEmpty()) {
        QSettings settings = appSettings();
        settings.setValue(key, value);
        settings.sync();
    } else {
        const auto cached = subscriptionIdByUrl.constFind(subscriptionUrl);
        const qint64 id = cached != subscriptionIdByUrl.constEnd() ? *cached : subscriptionIdForUrl(subscriptionUrl);
        if (!mayHoldPendingSelection(id))
            return;
        pendingSelections.insert(id, value);
    }
    ++m_rememberedSelectionRevision;
    emit rememberedSelectionChanged();
}

QString SubscribeHandler::readRememberedSelection(const QString &subscriptionUrl) const
{
    const QString key = selectionSettingsKey(subscriptionUrl);
    if (!key.isEmpty())
        return appSettings().value(key).toString();
    const auto cached = subscriptionIdByUrl.constFind(subscriptionUrl);
    const qint64 id = cached != subscriptionIdByUrl.constEnd() ? *cached : subscriptionIdForUrl(subscriptionUrl);
    return mayHoldPendingSelection(id) ? pendingSelections.value(id) : QString();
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

void SubscribeHandler::removeLegacySubscriptionSettings()
{
    static const QRegularExpression digestKey(QStringLiteral("^[0-9a-f]{64}$"));
    QSettings settings = appSettings();
    settings.beginGroup(migrationGroup);
    for (const QString &key : settings.allKeys()) {
        const QString value = normalizeRememberedSelection(settings.value(key).toString());
        if (digestKey.match(key).hasMatch() && !value.isEmpty())
            legacySelections.insert(key, value);
    }
    settings.endGroup();
    settings.beginGroup(lastSelectionGroup);
    for (const QString &key : settings.allKeys()) {
        const auto decoded = QByteArray::fromBase64Encoding(
            key.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        const QString token = decoded ? subscriptionTokenFromUrl(QString::fromUtf8(decoded.decoded)) : QString();
        const QString value = normalizeRememberedSelection(settings.value(key).toString());
        if (!token.isEmpty() && !value.isEmpty())
            legacySelections.insert(sha256Hex(token), value);
    }
    settings.endGroup();
    settings.remove(lastSelectionGroup);
    settings.remove(tierGroup);
    settings.remove(migrationGroup);
    for (auto it = legacySelections.constBegin(); it != legacySelections.constEnd(); ++it)
        settings.setValue(migrationGroup + QLatin1Char('/') + it.key(), it.value());
    settings.sync();
    if (settings.status() != QSettings::NoError)
        Logger() << "[Subscribe]: Failed to remove legacy subscription settings";
}

void SubscribeHandler::migrateRememberedSelections(const std::vector<API::UserSubscribeItem> &list)
{
    bool settingsOk = false;
    {
        QSettings settings = appSettings();
        for (const API::UserSubscribeItem &item : list) {
            if (item.id <= 0 || item.token.isEmpty())
                continue;
            const QString url = configUrlOf(item);
            const QString tier = tierForPlanKind(item.tier());
            const bool svip = item.isSvip();
            // Older URLs of the same subscription (an earlier token) follow its current plan.
            for (auto it = subscriptionIdByUrl.constBegin(); it != subscriptionIdByUrl.constEnd(); ++it) {
                if (it.value() == item.id) {
                    tierByUrl.insert(it.key(), tier);
                    svipByUrl.insert(it.key(), svip);
                }
            }
            subscriptionIdByUrl.insert(url, item.id);
            tierByUrl.insert(url, tier);
            svipByUrl.insert(url, svip);

            const QString key = selectionSettingsKey(url);
            const QString legacy = legacySelections.value(sha256Hex(item.token));
            const auto pending = pendingSelections.find(item.id);
            if (pending != pendingSelections.end()) {
                if (!key.isEmpty()) {
                    settings.setValue(key, *pending);
                    pendingSelections.erase(pending);
                }
                continue;
            }
            if (!key.isEmpty() && !legacy.isEmpty() && !settings.contains(key))
                settings.setValue(key, legacy);
        }
        settings.sync();
        settingsOk = settings.status() == QSettings::NoError;
    }
    if (!userId.isEmpty() && settingsOk)
        clearSelectionMigration();
}

void SubscribeHandler::clearSelectionMigration()
{
    legacySelections.clear();
    QSettings settings = appSettings();
    settings.remove(migrationGroup);
    settings.sync();
}

// ---- Fetch and refresh -----------------------------------------------------------------------

bool SubscribeHandler::fetchNodes()
{
    return fetchNodesFromApi(false);
}

bool SubscribeHandler::refreshNodesInBackground()
{
    return fetchNodesFromApi(true);
}

bool SubscribeHandler::ensureNodesLoaded()
{
    return m_hasFetchedNodes || fetchNodesFromApi(false);
}

bool SubscribeHandler::isCurrent(const Batch &batch) const
{
    return batch->generation == fetchGeneration;
}

void SubscribeHandler::logSubscriptionRefresh(const QString &event, int generation, bool background,
                                              const QString &reason, QJsonObject fields) const
{
    fields.insert(QStringLiteral("event"), event);
    fields.insert(QStringLiteral("generation"), QString::number(generation));
    fields.insert(QStringLiteral("background"), background);
    if (!reason.isEmpty())
        fields.insert(QStringLiteral("reason"), reason);
    Logger() << "[Subscribe][RefreshDiagnostic]: "
             << QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

bool SubscribeHandler::fetchNodesFromApi(bool background)
{
    auto reject = [&](const QString &reason) {
        logSubscriptionRefresh(QStringLiteral("batch_rejected"), fetchGeneration, background, reason);
        if (background)
            emit connectionValidationRefreshFailed(notLoggedIn);
        else
            emit fetchFailed(notLoggedIn);
        return false;
    };
    if (!auth.isLoggedIn())
        return reject(QStringLiteral("not_logged_in"));

    auto batch = std::make_shared<RefreshBatch>();
    batch->background = background;
    QString token;
    if (background) {
        if (m_isLoading || backgroundRefreshInFlight)
            return true;
        token = auth.authToken();
        if (token.isEmpty())
            return reject(QStringLiteral("auth_token_missing"));
        batch->generation = ++fetchGeneration;
        backgroundRefreshInFlight = true;
        batch->publishDisplaySnapshot = m_hasFetchedNodes;
    } else {
        if (m_isLoading)
            return true;
        backgroundRefreshInFlight = false;
        token = auth.authToken();
        if (token.isEmpty())
            return reject(QStringLiteral("auth_token_missing"));
        m_isLoading = true;
        batch->generation = ++fetchGeneration;
        emit isLoadingChanged();
        if (!isCurrent(batch))
            return true;
        batch->publishDisplaySnapshot = true;
    }
    batch->startTimer.start();
    batch->listUrl = QUrl(API::Urls::publicUserSubscribe);
    batch->configBase = API::Urls::apiSubscribe;
    logSubscriptionRefresh(QStringLiteral("batch_started"), batch->generation, background, QString(),
                           {{QStringLiteral("url"), batch->listUrl.toString(QUrl::FullyEncoded)},
                            {QStringLiteral("publishDisplaySnapshot"), batch->publishDisplaySnapshot}});
    sendListRequest(batch, token, true);
    return true;
}

void SubscribeHandler::sendListRequest(const Batch &batch, const QString &token, bool allowAuthRecovery)
{
    if (!isCurrent(batch))
        return;
    if (token.isEmpty()) {
        failBatch(batch, notLoggedIn, QStringLiteral("auth_token_missing"));
        return;
    }
    // The panel takes the raw token, without a scheme word.
    const NetworkRequest request = NetworkRequest::get(batch->listUrl).setHeader("Authorization", token.toUtf8());
    ApiClient::send(
        request, this,
        [this, batch, token, allowAuthRecovery](const NetworkResult &result) {
            onListReply(batch, token, allowAuthRecovery, result);
        },
        [this, batch] { return isCurrent(batch); });
}

void SubscribeHandler::onListReply(const Batch &batch, const QString &token, bool allowAuthRecovery,
                                   const NetworkResult &result)
{
    if (!isCurrent(batch))
        return;
    if (!result.ok()) {
        const NetworkError &error = *result.error;
        logSubscriptionRefresh(QStringLiteral("subscription_list_failed"), batch->generation, batch->background,
                               QStringLiteral("network_failure"), error.toJson());
        if (error.isAuthError() && allowAuthRecovery) {
            recoverSubscriptionListAuth(batch, token, error.message());
            return;
        }
        failBatch(batch, error.isAuthError() ? sessionVerificationUnavailable : error.userMessage(),
                  QStringLiteral("subscription_list_network_failed"));
        return;
    }
    const QJsonDocument document = result.json();
    if (!document.isObject()) {
        logSubscriptionRefresh(QStringLiteral("subscription_list_parse_failed"), batch->generation, batch->background,
                               QStringLiteral("json_object_required"));
        failBatch(batch, currentSubscriptionsFailed, QStringLiteral("json_object_required"));
        return;
    }
    const QJsonObject reply = document.object();
    const bool success = isApiSuccess(reply);
    if (success && !API::isValidUserSubscribeListResponse(reply)) {
        logSubscriptionRefresh(QStringLiteral("subscription_list_parse_failed"), batch->generation, batch->background,
                               QStringLiteral("complete_subscription_list_required"));
        failBatch(batch, currentSubscriptionsFailed, QStringLiteral("complete_subscription_list_required"));
        return;
    }
    API::UserSubscribeListResponse response;
    response.msg = API::JsonRead::message(reply.value(QLatin1String("msg")));
    if (!success) {
        const bool rejected = isAuthRejectedResponse(reply);
        QJsonObject fields{{QStringLiteral("backendMessage"), response.msg}, {QStringLiteral("authRejected"), rejected}};
        if (reply.contains(QLatin1String("code")))
            fields.insert(QStringLiteral("backendCode"), reply.value(QLatin1String("code")));
        logSubscriptionRefresh(QStringLiteral("subscription_list_rejected"), batch->generation, batch->background,
                               QStringLiteral("backend_rejected"), fields);
        if (rejected && allowAuthRecovery) {
            recoverSubscriptionListAuth(batch, token, response.msg);
            return;
        }
        QString error;
        if (rejected)
            error = sessionVerificationUnavailable;
        else if (!response.msg.isEmpty() && response.msg != QLatin1String("success"))
            error = response.msg;
        else
            error = batch->background ? QStringLiteral("Failed to refresh subscriptions")
                                      : QStringLiteral("Failed to fetch subscriptions");
        failBatch(batch, error, QStringLiteral("subscription_list_rejected"), response.msg);
        return;
    }
    response.list = API::UserSubscribeItem::listFromJson(
        reply.value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray());
    applySnapshot(response.list);
    if (!isCurrent(batch))
        return;
    if (batch->publishDisplaySnapshot)
        publishDisplay(batch, response.list);
    else
        finishBatch(batch);
}

void SubscribeHandler::recoverSubscriptionListAuth(const Batch &batch, const QString &failedToken,
                                                   const QString &backendMessage)
{
    const bool recovered = auth.recoverFromAuthFailure(failedToken);
    if (!isCurrent(batch))
        return;
    if (auth.isRecoveringSession()) {
        connect(
            &auth, &AuthHandler::authRecoveryFinished, this,
            [this, batch, backendMessage](bool result) { retryAfterAuthRecovery(batch, result, backendMessage); },
            Qt::SingleShotConnection);
        return;
    }
    retryAfterAuthRecovery(batch, recovered, backendMessage);
}

void SubscribeHandler::retryAfterAuthRecovery(const Batch &batch, bool recovered, const QString &backendMessage)
{
    if (!isCurrent(batch))
        return;
    const QString token = auth.authToken();
    if (recovered && auth.isLoggedIn() && !token.isEmpty()) {
        logSubscriptionRefresh(QStringLiteral("auth_recovered"), batch->generation, batch->background,
                               QStringLiteral("subscription_list_retry"),
                               {{QStringLiteral("backendMessage"), backendMessage}});
        sendListRequest(batch, token, false);
        return;
    }
    failBatch(batch, auth.authRecoveryError(), QStringLiteral("auth_recovery_failed"), backendMessage);
}

void SubscribeHandler::applySnapshot(const std::vector<API::UserSubscribeItem> &list)
{
    m_connectionValidationSnapshot = list;
    m_hasConnectionValidationSnapshot = true;
    migrateRememberedSelections(m_connectionValidationSnapshot);
    emit connectionValidationSnapshotUpdated();
}

void SubscribeHandler::publishDisplay(const Batch &batch, const std::vector<API::UserSubscribeItem> &list)
{
    const qint64 now = nowMs();
    auto set = std::make_shared<DownloadSet>();
    for (const API::UserSubscribeItem &item : list) {
        if (isUsableSubscription(item, now))
            set->shown.push_back(item);
    }
    if (set->shown.empty()) {
        // Only when nothing is usable: paid plans that ran out of traffic and can be topped up.
        for (const API::UserSubscribeItem &item : list) {
            if (isRechargeableSubscription(item, now))
                set->shown.push_back(item);
        }
    }
    AppDebugStream() << "Filtered to " << set->shown.size() << " displayable subscriptions";
    if (!isCurrent(batch))
        return;
    if (set->shown.empty()) {
        subscriptions.clear();
        m_hasFetchedNodes = true;
        SubscriptionHandler::instance().replaceAll({});
        if (!isCurrent(batch))
            return;
        emit subscriptionsChanged();
        finishBatch(batch);
        if (!batch->background && isCurrent(batch))
            emit nodesFetched();
        return;
    }
    set->outstanding = int(set->shown.size());
    set->contents.resize(set->shown.size());
    while (set->next < kConcurrentConfigDownloads && set->next < set->shown.size()) {
        if (!isCurrent(batch))
            return;
        downloadConfig(batch, set, set->next++);
    }
}

void SubscribeHandler::downloadConfig(const Batch &batch, const std::shared_ptr<DownloadSet> &set, std::size_t index)
{
    const API::UserSubscribeItem &item = set->shown.at(index);
    AppDebugStream() << "Processing subscription id: " << item.id;
    const QUrl url = subscriptionConfigUrl(batch->configBase, item.token);
    if (item.token.isEmpty() || !url.isValid()) {
        logSubscriptionRefresh(QStringLiteral("config_request_rejected"), batch->generation, batch->background,
                               QStringLiteral("invalid_config_identity"),
                               {{QStringLiteral("url"), diagnosticConfigUrl(url)}});
        set->failed = true;
        applyDownloadedConfigs(batch, set);
        return;
    }
    AppDebugStream() << "Fetching subscription config";
    // The subscription body is fetched by its token alone; no session header goes with it.
    const NetworkRequest request = NetworkRequest::get(url).setHeader("User-Agent", userAgent().toUtf8());
    const QString token = item.token;
    ApiClient::send(
        request, this,
        [this, batch, set, index, url, token](const NetworkResult &result) {
            if (!isCurrent(batch))
                return;
            if (result.ok()) {
                set->contents[index] = SubscriptionContent{url, result.body};
            } else {
                QJsonObject fields = withoutToken(result.error->toJson(), token);
                fields.insert(QStringLiteral("url"), diagnosticConfigUrl(url));
                logSubscriptionRefresh(QStringLiteral("config_request_failed"), batch->generation, batch->background,
                                       QStringLiteral("network_failure"), fields);
                set->failed = true;
            }
            applyDownloadedConfigs(batch, set);
        },
        [this, batch] { return isCurrent(batch); });
}

void SubscribeHandler::applyDownloadedConfigs(const Batch &batch, const std::shared_ptr<DownloadSet> &set)
{
    --set->outstanding;
    if (!isCurrent(batch))
        return;
    // The next download takes the place of the one that ended; after a failure none is started,
    // as the batch fails anyway.
    if (set->failed) {
        set->outstanding -= int(set->shown.size() - set->next);
        set->next = set->shown.size();
    } else if (set->next < set->shown.size()) {
        downloadConfig(batch, set, set->next++);
        return;
    }
    if (set->outstanding > 0 || !isCurrent(batch))
        return;
    if (set->failed) {
        failBatch(batch, configFailed, QStringLiteral("config_download_failed"));
        return;
    }
    QList<SubscriptionContent> contents;
    for (const std::optional<SubscriptionContent> &content : set->contents)
        contents.append(*content);
    if (!SubscriptionHandler::instance().replaceAll(contents)) {
        failBatch(batch, configFailed, QStringLiteral("config_parse_failed"));
        return;
    }
    if (!isCurrent(batch))
        return;
    subscriptions = set->shown;
    presentation.sortSubscriptions(subscriptions);
    m_hasFetchedNodes = true;
    emit subscriptionsChanged();
    finishBatch(batch);
    if (!batch->background && isCurrent(batch))
        emit nodesFetched();
}

void SubscribeHandler::finishBatch(const Batch &batch)
{
    if (!isCurrent(batch))
        return;
    logSubscriptionRefresh(QStringLiteral("batch_finished"), batch->generation, batch->background, QString(),
                           {{QStringLiteral("outcome"), QStringLiteral("success")},
                            {QStringLiteral("durationMs"), batch->startTimer.elapsed()}});
    if (batch->background) {
        backgroundRefreshInFlight = false;
    } else {
        m_isLoading = false;
        emit isLoadingChanged();
    }
}

void SubscribeHandler::failBatch(const Batch &batch, const QString &error, const QString &reason,
                                 const QString &backendMessage)
{
    if (!isCurrent(batch))
        return;
    QJsonObject fields{{QStringLiteral("outcome"), QStringLiteral("failure")},
                       {QStringLiteral("durationMs"), batch->startTimer.elapsed()},
                       {QStringLiteral("error"), error}};
    if (!backendMessage.isEmpty())
        fields.insert(QStringLiteral("backendMessage"), backendMessage);
    logSubscriptionRefresh(QStringLiteral("batch_finished"), batch->generation, batch->background, reason, fields);
    if (batch->background) {
        backgroundRefreshInFlight = false;
        emit connectionValidationRefreshFailed(error);
        return;
    }
    m_isLoading = false;
    emit isLoadingChanged();
    if (isCurrent(batch))
        emit fetchFailed(error);
}

// ---- Free plan claim -------------------------------------------------------------------------

bool SubscribeHandler::claimFreeSubscription()
{
    auto log = [this](const QString &event, const QString &reason, const QJsonObject &fields = {}) {
        logSubscriptionRefresh(event, fetchGeneration, false, reason, fields);
    };
    if (!auth.isLoggedIn()) {
        log(QStringLiteral("free_claim_rejected"), QStringLiteral("not_logged_in"));
        emit freeSubscriptionClaimFailed(notLoggedIn);
        return false;
    }
    const qulonglong generation = auth.sessionGeneration();
    const QString token = auth.authToken();
    if (token.isEmpty()) {
        log(QStringLiteral("free_claim_rejected"), QStringLiteral("auth_token_missing"));
        emit freeSubscriptionClaimFailed(notLoggedIn);
        return false;
    }
    const auto sameSession = [this, generation] {
        return auth.isLoggedIn() && auth.sessionGeneration() == generation;
    };
    QJsonDocument document;
    try {
        const NetworkRequest request = NetworkRequest::post(QUrl(API::Urls::publicSubscribeClaimFree))
                                           .setHeader("Authorization", token.toUtf8())
                                           .setHeader("Content-Type", "application/json");
        document = ApiClient::sendBlocking(request).json();
    } catch (const NetworkError &error) {
        if (sameSession()) {
            log(QStringLiteral("free_claim_failed"), QStringLiteral("network_failure"), error.toJson());
            emit freeSubscriptionClaimFailed(error.isAuthError()
                                                 ? QStringLiteral("Authentication expired, please log in again")
                                                 : error.userMessage());
        }
        return false;
    }
    if (!sameSession())
        return false;
    if (!document.isObject())
        log(QStringLiteral("free_claim_parse_failed"), QStringLiteral("json_object_required"));
    const QJsonObject reply = document.object();
    const QString msg = API::JsonRead::message(reply.value(QLatin1String("msg")));
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    const bool claimed = data.value(QLatin1String("success")).toBool(false);
    // A numeric string counts as well as a number.
    const qlonglong remaining = data.value(QLatin1String("remaining_time")).toVariant().toLongLong();

    if (msg == QLatin1String("success")) {
        if (claimed) {
            emit freeSubscriptionClaimed();
            if (sameSession())
                fetchNodesFromApi(false);
            return true;
        }
        log(QStringLiteral("free_claim_rejected"), QStringLiteral("claim_unavailable"));
        emit freeSubscriptionClaimUnavailable(remaining);
        return false;
    }
    qlonglong waiting = remaining > 0 ? remaining : 0;
    if (waiting <= 0) {
        const QRegularExpressionMatch match = waitingTimePattern().match(msg);
        if (match.hasMatch()) {
            bool ok = false;
            const qlonglong seconds = match.captured(1).toLongLong(&ok);
            if (ok && seconds > 0)
                waiting = seconds;
        }
    }
    if (waiting > 0) {
        log(QStringLiteral("free_claim_rejected"), QStringLiteral("cooldown"),
            {{QStringLiteral("remainingSeconds"), waiting}, {QStringLiteral("backendMessage"), msg}});
        emit freeSubscriptionClaimUnavailable(waiting);
        return false;
    }
    log(QStringLiteral("free_claim_failed"), QStringLiteral("backend_rejected"), {{QStringLiteral("backendMessage"), msg}});
    emit freeSubscriptionClaimFailed(msg.isEmpty() ? QStringLiteral("Failed to claim free plan") : msg);
    return false;
}
