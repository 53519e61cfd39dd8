/*
 * Keeps subscription, route and claim state in plain members that QML writes through properties,
 * then answers the shell's queries from that state with no network or storage behind it. Lookups
 * that take an index check it against the subscription list, while those that take a URL, tag or
 * cluster read the matching map. Some invocations also leave a trace, either as text in the call
 * list, as a counter or as the last usability query, and announce it through callsChanged.
 * Remembered selections have their own signal and a revision number.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// Stands in for `subscribeHandler`: tests set the displayed list and the usability answer,
// emit its signals from QML and count the fetches the shell starts.
class FakeSubscribeHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList subscriptions READ subscriptions WRITE setSubscriptions NOTIFY subscriptionsChanged)
    Q_PROPERTY(int subscriptionCount READ subscriptionCount NOTIFY subscriptionsChanged)
    Q_PROPERTY(bool hasFetchedNodes MEMBER m_hasFetchedNodes NOTIFY subscriptionsChanged)
    Q_PROPERTY(bool isLoading MEMBER m_isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString usabilityIssue MEMBER m_usabilityIssue NOTIFY callsChanged)
    Q_PROPERTY(QString lastUsabilityQuery MEMBER m_lastUsabilityQuery NOTIFY callsChanged)
    Q_PROPERTY(int fetchCalls MEMBER m_fetchCalls NOTIFY callsChanged)
    Q_PROPERTY(int backgroundRefreshCalls MEMBER m_backgroundRefreshCalls NOTIFY callsChanged)
    // The home page's route data. `nodes` answers getNodes, `liveNodes` (when not empty)
    // getNodesForAvailableTags; the maps are keyed by URL, tag or cluster.
    Q_PROPERTY(int rememberedSelectionRevision MEMBER m_rememberedSelectionRevision NOTIFY rememberedSelectionChanged)
    Q_PROPERTY(QVariantList nodes MEMBER m_nodes NOTIFY callsChanged)
    Q_PROPERTY(QVariantList liveNodes MEMBER m_liveNodes NOTIFY callsChanged)
    Q_PROPERTY(QVariantMap routeGroups MEMBER m_routeGroups NOTIFY callsChanged)
    Q_PROPERTY(QVariantMap flags MEMBER m_flags NOTIFY callsChanged)
    Q_PROPERTY(QVariantMap displayNames MEMBER m_displayNames NOTIFY callsChanged)
    Q_PROPERTY(QVariantMap rememberedClusters MEMBER m_rememberedClusters NOTIFY rememberedSelectionChanged)
    // A URL listed here answers rememberedAutoForSubscription with its value; otherwise a
    // remembered cluster means a manual choice.
    Q_PROPERTY(QVariantMap rememberedAuto MEMBER m_rememberedAuto NOTIFY rememberedSelectionChanged)
    Q_PROPERTY(QVariantMap issues MEMBER m_issues NOTIFY callsChanged)
    Q_PROPERTY(QString randomTag MEMBER m_randomTag NOTIFY callsChanged)
    Q_PROPERTY(QVariantMap clusterTags MEMBER m_clusterTags NOTIFY callsChanged)
    Q_PROPERTY(bool routeAvailable MEMBER m_routeAvailable NOTIFY callsChanged)
    // claimFreeSubscription's outcome: "claimed", "unavailable" (with claimWaitSeconds),
    // "failed" (with claimError) or "" (the account changed: no signal, false).
    Q_PROPERTY(QString claimOutcome MEMBER m_claimOutcome NOTIFY callsChanged)
    Q_PROPERTY(qlonglong claimWaitSeconds MEMBER m_claimWaitSeconds NOTIFY callsChanged)
    Q_PROPERTY(QString claimError MEMBER m_claimError NOTIFY callsChanged)
    Q_PROPERTY(QStringList calls MEMBER m_calls NOTIFY callsChanged)

public:
    using QObject::QObject;

    QVariantList subscriptions() const { return m_subscriptions; }
    // Emits even when the new list equals the old one, so assigning the same list again still
    // makes bindings on the list and its count re-evaluate.
    void setSubscriptions(const QVariantList &subscriptions)
    {
        m_subscriptions = subscriptions;
        emit subscriptionsChanged();
    }
    // The property is an int while size() may return a wider type, hence the explicit cast.
    int subscriptionCount() const { return int(m_subscriptions.size()); }

    Q_INVOKABLE QVariantMap getSubscription(int index) const
    {
        // The range check must come first because at() requires a valid index. An index of -1, or
        // 2 in a two-entry list, gives an empty map, which subscriptionTier relies on.
        return index >= 0 && index < m_subscriptions.size() ? m_subscriptions.at(index).toMap() : QVariantMap();
    }
    Q_INVOKABLE QString connectionUsabilityIssueForSubscriptionIdString(const QString &subscriptionUrl,
                                                                        const QString &subscriptionId)
    {
        // Holds just the latest query and replaces the one before. URL "u" with id "7" is stored
        // as "u|7". This path leaves the call list alone, unlike the lookup by URL below.
        m_lastUsabilityQuery = subscriptionUrl + QLatin1Char('|') + subscriptionId;
        emit callsChanged();
        return m_usabilityIssue;
    }
    Q_INVOKABLE QString connectionUsabilityIssueForSubscription(const QString &url)
    {
        record(QStringLiteral("usability:") + url);
        // Testing contains() rather than the value lets an entry with an empty string override the
        // general answer for one URL. URLs without an entry fall back to usabilityIssue.
        return m_issues.contains(url) ? m_issues.value(url).toString() : m_usabilityIssue;
    }
    Q_INVOKABLE QString subscriptionIdStringForUrl(const QString &url) const
    {
        return field(QStringLiteral("url"), url, QStringLiteral("id_string"));
    }
    Q_INVOKABLE QString subscriptionUrlForIdString(const QString &id) const
    {
        // A subscription map without id_string reads as an empty string, so without this guard an
        // empty id would match the first such entry and return its URL.
        return id.isEmpty() ? QString() : field(QStringLiteral("id_string"), id, QStringLiteral("url"));
    }
    Q_INVOKABLE QString subscriptionTier(int index) const
    {
        const QString tier = getSubscription(index).value(QStringLiteral("tier")).toString();
        // Only these three spellings pass through. A tier of "gold", a missing tier and an index
        // out of range all come back as an empty string.
        return tier == QLatin1String("free") || tier == QLatin1String("vip_trial") || tier == QLatin1String("vip") ? tier : QString();
    }
    Q_INVOKABLE bool hasAvailableRouteForSubscription(int index) const
    {
        return m_routeAvailable && index >= 0 && index < m_subscriptions.size();
    }
    Q_INVOKABLE QVariantList getNodes(int index) const
    {
        // One node list serves every valid index, so tests that need different nodes per
        // subscription must change it between calls.
        return index >= 0 && index < m_subscriptions.size() ? m_nodes : QVariantList();
    }
    Q_INVOKABLE QVariantList getNodesForAvailableTags(int index, const QStringList &) const
    {
        // The tag list is ignored. A filled liveNodes is returned whatever the index, and the
        // range check applies only on the fallback to getNodes.
        return m_liveNodes.isEmpty() ? getNodes(index) : m_liveNodes;
    }
    Q_INVOKABLE QVariantMap routeGroupForTag(const QString &tag) const { return m_routeGroups.value(tag).toMap(); }
    Q_INVOKABLE QString clusterFlagIconPath(const QString &cluster) const { return m_flags.value(cluster).toString(); }
    Q_INVOKABLE QString clusterDisplayName(const QString &cluster, const QString &language) const
    {
        // A name may be stored as a plain string or as a map by language. With {"en": "Japan"},
        // asking for "fr" gives "Japan"; a plain string is returned for every language, because it
        // converts to an empty map. An unknown cluster gives back its own key.
        const QVariant names = m_displayNames.value(cluster);
        if (!names.isValid())
            return cluster;
        const QVariantMap byLanguage = names.toMap();
        return byLanguage.isEmpty() ? names.toString() : byLanguage.value(language, byLanguage.value(QStringLiteral("en"))).toString();
    }
    Q_INVOKABLE bool rememberedAutoForSubscription(const QString &url) const
    {
        // contains() separates an explicit false from no entry at all; value() alone would turn
        // both into false.
        if (m_rememberedAuto.contains(url))
            return m_rememberedAuto.value(url).toBool();
        return m_rememberedClusters.value(url).toString().isEmpty();
    }
    Q_INVOKABLE QString rememberedClusterForSubscription(const QString &url) const
    {
        return m_rememberedClusters.value(url).toString();
    }
    Q_INVOKABLE QString randomTagForSubscription(int index)
    {
        record(QStringLiteral("randomTagForSubscription:%1").arg(index));
        return m_randomTag;
    }
    Q_INVOKABLE QString randomAvailableTagForSubscription(int index, const QStringList &tags)
    {
        record(QStringLiteral("randomAvailableTagForSubscription:%1:%2").arg(index).arg(tags.join(QLatin1Char(','))));
        // The preset tag is returned only if the caller offers it. With randomTag "b", the tags
        // "a,b" give "b" and the tags "a" give an empty string, yet both calls are recorded.
        return tags.contains(m_randomTag) ? m_randomTag : QString();
    }
    Q_INVOKABLE QString randomTagForCluster(int index, const QString &cluster)
    {
        record(QStringLiteral("randomTagForCluster:%1:%2").arg(index).arg(cluster));
        return m_clusterTags.value(cluster).toString();
    }
    Q_INVOKABLE QString randomAvailableTagForCluster(int index, const QString &cluster, const QStringList &tags)
    {
        // The offered tags are left out of the recorded text, so index 0 and cluster "jp" log as
        // "randomAvailableTagForCluster:0:jp" whatever tags were passed.
        record(QStringLiteral("randomAvailableTagForCluster:%1:%2").arg(index).arg(cluster));
        const QString tag = m_clusterTags.value(cluster).toString();
        return tags.contains(tag) ? tag : QString();
    }

public slots:
    // Counts the request and reports it as started, but leaves isLoading and hasFetchedNodes
    // untouched and emits no result. A test completes the fetch by setting those and emitting
    // nodesFetched or fetchFailed.
    bool fetchNodes() { ++m_fetchCalls; emit callsChanged(); return true; }
    bool ensureNodesLoaded() { record(QStringLiteral("ensureNodesLoaded")); return true; }
    bool refreshNodesInBackground() { ++m_backgroundRefreshCalls; emit callsChanged(); return true; }
    bool claimFreeSubscription()
    {
        // Recorded before the outcome is signalled, so a directly connected handler already finds
        // this call in the list. Such handlers also run before the method returns.
        record(QStringLiteral("claimFreeSubscription"));
        if (m_claimOutcome == QLatin1String("claimed")) {
            emit freeSubscriptionClaimed();
            return true;
        }
        if (m_claimOutcome == QLatin1String("unavailable"))
            emit freeSubscriptionClaimUnavailable(m_claimWaitSeconds);
        else if (m_claimOutcome == QLatin1String("failed"))
            emit freeSubscriptionClaimFailed(m_claimError);
        return false;
    }
    void setRememberedCluster(const QString &url, const QString &cluster)
    {
        m_rememberedClusters.insert(url, cluster);
        // QML bindings do not track what an invokable method reads, so a binding that also reads
        // this revision is re-evaluated after each change. Storing the same cluster again still
        // raises it.
        ++m_rememberedSelectionRevision;
        emit rememberedSelectionChanged();
    }

signals:
    void subscriptionsChanged();
    void isLoadingChanged();
    void nodesFetched();
    void fetchFailed(const QString &error);
    void connectionValidationSnapshotUpdated();
    void connectionValidationRefreshFailed(const QString &error);
    void freeSubscriptionClaimed();
    void freeSubscriptionClaimUnavailable(qlonglong remainingSeconds);
    void freeSubscriptionClaimFailed(const QString &error);
    void rememberedSelectionChanged();
    // Shared by many properties, so one recorded call re-evaluates bindings on all of them, not
    // just on the call list.
    void callsChanged();

private:
    void record(const QString &call)
    {
        // Appends in call order and keeps duplicates, so tests can check both sequence and
        // repetition. The append comes before the signal so that listeners see the new entry.
        m_calls << call;
        emit callsChanged();
    }
    // The `wanted` entry of the first listed subscription whose `key` entry equals value.
    QString field(const QString &key, const QString &value, const QString &wanted) const
    {
        for (const QVariant &entry : m_subscriptions) {
            const QVariantMap map = entry.toMap();
            // Compares as text, so an id stored as the number 7 matches "7". A match that lacks
            // the wanted entry ends the search with an empty string.
            if (map.value(key).toString() == value)
                return map.value(wanted).toString();
        }
        return QString();
    }

    int m_rememberedSelectionRevision = 0;
    QVariantList m_nodes;
    QVariantList m_liveNodes;
    QVariantMap m_routeGroups;
    QVariantMap m_flags;
    QVariantMap m_displayNames;
    QVariantMap m_rememberedClusters;
    QVariantMap m_rememberedAuto;
    QVariantMap m_issues;
    QString m_randomTag;
    QVariantMap m_clusterTags;
    // Starts true, so every listed subscription has a route until a test switches it off.
    bool m_routeAvailable = true;
    QString m_claimOutcome;
    qlonglong m_claimWaitSeconds = 0;
    QString m_claimError;
    QStringList m_calls;
    QVariantList m_subscriptions;
    bool m_hasFetchedNodes = false;
    bool m_isLoading = false;
    QString m_usabilityIssue;
    QString m_lastUsabilityQuery;
    int m_fetchCalls = 0;
    int m_backgroundRefreshCalls = 0;
};
