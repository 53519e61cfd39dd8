#pragma once

#include "api/userSubscribeItem.h"
#include "zezova/rememberedSelections.h"
#include "zezova/routeChoice.h"
#include "zezova/subscriptionListFetch.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

class AuthHandler;
class SubscriptionPresentation;

// The signed-in account's subscriptions: the list the pages show, the snapshot of the last
// accepted list reply that the usability checks rely on, per-URL caches, route choice and the
// remembered route selections (RememberedSelections). The list fetch, its configuration downloads
// and the free plan's claim are SubscriptionListFetch's, which hands over what it accepts.
// Published to the QML as "subscribeHandler". Everything fetched belongs to one session of
// AuthHandler and is dropped when the session changes.
class SubscribeHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int subscriptionCount READ subscriptionCount NOTIFY subscriptionsChanged)
    Q_PROPERTY(bool hasFetchedNodes READ hasFetchedNodes NOTIFY subscriptionsChanged)
    Q_PROPERTY(QString currentTier READ currentTier NOTIFY subscriptionsChanged)
    Q_PROPERTY(bool currentTierIsFree READ currentTierIsFree NOTIFY subscriptionsChanged)
    Q_PROPERTY(int rememberedSelectionRevision READ rememberedSelectionRevision NOTIFY rememberedSelectionChanged)

public:
    static SubscribeHandler &instance();
    // The client uses instance(), bound to AuthHandler::instance() and ordered by
    // SubscriptionPresentation::instance(); tests bind their own.
    SubscribeHandler(AuthHandler &auth, SubscriptionPresentation &presentation, QObject *parent = nullptr);
    ~SubscribeHandler() override;

    bool isLoading() const { return listFetch.isLoading(); }
    int subscriptionCount() const { return int(subscriptions.size()); }
    bool hasFetchedNodes() const { return m_hasFetchedNodes; }
    QString currentTier() const;
    bool currentTierIsFree() const;
    int rememberedSelectionRevision() const { return m_rememberedSelectionRevision; }

    bool hasConnectionValidationSnapshot() const { return m_hasConnectionValidationSnapshot; }
    const std::vector<API::UserSubscribeItem> &connectionValidationSnapshot() const
    {
        return m_connectionValidationSnapshot;
    }

    qint64 subscriptionIdForUrl(const QString &subscriptionUrl) const;
    QString subscriptionUrlAt(int index) const;
    QString tierForUrl(const QString &subscriptionUrl) const;

    // Route choice for the controller.
    QStringList autoRouteTagsForSubscription(const QString &subscriptionUrl, const QStringList &tags) const;
    QStringList availableTagsForSubscription(const QString &subscriptionUrl, const QStringList &availableTags) const;
    QStringList tierEligibleTagsForSubscription(const QString &subscriptionUrl, const QStringList &tags) const;

    // A route choice turned into an eligible tag and remembered once applied (the controller's).
    RouteChoice &routeChoice() { return routes; }

    // Remembered route selections, written through the route choice.
    void rememberAutoForSubscription(const QString &subscriptionUrl);
    void rememberClusterForSubscription(const QString &subscriptionUrl, const QString &tag);
    QString tagForRememberedSelection(const QString &subscriptionUrl, const QStringList &tags,
                                      bool *autoChosen = nullptr) const;

    Q_INVOKABLE QVariantMap getSubscription(int index) const;
    Q_INVOKABLE QString subscriptionTier(int index) const;
    Q_INVOKABLE bool subscriptionTierIsFree(int index) const;
    Q_INVOKABLE QVariantMap routeGroupForTag(const QString &tag) const;
    Q_INVOKABLE QVariantList getNodes(int subscriptionIndex) const;
    Q_INVOKABLE QVariantList getNodesForAvailableTags(int subscriptionIndex, const QStringList &availableTags) const;
    Q_INVOKABLE QString clusterForTag(int subscriptionIndex, const QString &tag) const;
    Q_INVOKABLE QString randomTagForCluster(int subscriptionIndex, const QString &cluster) const;
    Q_INVOKABLE QString randomAvailableTagForCluster(int subscriptionIndex, const QString &cluster,
                                                     const QStringList &availableTags) const;
    Q_INVOKABLE QString randomTagForSubscription(int subscriptionIndex) const;
    Q_INVOKABLE QString randomAvailableTagForSubscription(int subscriptionIndex, const QStringList &availableTags) const;
    Q_INVOKABLE bool hasAvailableRouteForSubscription(int subscriptionIndex) const;
    Q_INVOKABLE bool isSubscriptionUsableForConnection(const QString &subscriptionUrl) const;
    Q_INVOKABLE QString connectionUsabilityIssueForSubscription(const QString &subscriptionUrl,
                                                                qlonglong subscriptionId) const;
    Q_INVOKABLE QString connectionUsabilityIssueForSubscription(const QString &subscriptionUrl) const;
    Q_INVOKABLE QString connectionUsabilityIssueForSubscriptionIdString(const QString &subscriptionUrl,
                                                                        const QString &subscriptionId) const;
    Q_INVOKABLE QString subscriptionIdStringForUrl(const QString &subscriptionUrl) const;
    Q_INVOKABLE QString subscriptionUrlForIdString(const QString &subscriptionId) const;
    Q_INVOKABLE QString connectionTerminationIssueForSubscription(const QString &subscriptionUrl,
                                                                  qlonglong subscriptionId) const;
    Q_INVOKABLE QString connectionTerminationIssueForSubscription(const QString &subscriptionUrl) const;
    Q_INVOKABLE bool rememberedAutoForSubscription(const QString &subscriptionUrl) const;
    Q_INVOKABLE QString rememberedClusterForSubscription(const QString &subscriptionUrl) const;
    Q_INVOKABLE QString clusterFlagIconPath(const QString &cluster) const;
    Q_INVOKABLE QString clusterDisplayName(const QString &cluster, const QString &language) const;

public slots:
    bool fetchNodes();
    bool refreshNodesInBackground();
    bool ensureNodesLoaded();
    bool claimFreeSubscription();

signals:
    void isLoadingChanged();
    void subscriptionsChanged();
    void nodesFetched();
    void connectionValidationSnapshotUpdated();
    void connectionValidationRefreshFailed(QString error);
    void fetchFailed(QString error);
    void freeSubscriptionClaimed();
    void freeSubscriptionClaimUnavailable(qlonglong remainingSeconds);
    void freeSubscriptionClaimFailed(QString error);
    void rememberedSelectionChanged();

private:
    void resetForSession();
    void onUserIdChanged();
    void onPresentationChanged();

    // What the list fetch accepted.
    void applySnapshot(const std::vector<API::UserSubscribeItem> &list);
    void showList(const std::vector<API::UserSubscribeItem> &shown);

    // What the lists said about a subscription URL, kept also for URLs with an earlier token.
    struct UrlRecord
    {
        qint64 subscriptionId = 0;
        QString tier;
        bool svip = false;
    };

    // The subscription of a URL: as recorded, else as listed now (0 when unknown).
    qint64 knownSubscriptionId(const QString &subscriptionUrl) const;

    // Remembered selections.
    RememberedSelections::Owner selectionOwner() const;
    void writeRememberedSelection(const QString &subscriptionUrl, const QString &value);
    QString readRememberedSelection(const QString &subscriptionUrl) const;
    // Records the listed subscriptions' URLs and moves their remembered selections to the settings.
    void migrateRememberedSelections(const std::vector<API::UserSubscribeItem> &list);

    // The displayed subscription at index when route choice may use it, else null.
    const API::UserSubscribeItem *pickableSubscription(int index) const;
    // The route choice's tag for the displayed subscription at index, "" when it is not pickable.
    QString pickedTag(int index, RouteRequest request) const;
    QStringList configTags(const QString &subscriptionUrl) const;
    QString configUrlOf(const API::UserSubscribeItem &item) const;
    QString usabilityIssue(const QString &subscriptionUrl, qint64 subscriptionId) const;

    AuthHandler &auth;
    SubscriptionPresentation &presentation;

    QString userId;
    qulonglong sessionGeneration = 0;
    QHash<QString, UrlRecord> recordsByUrl;
    RememberedSelections selections;
    RouteChoice routes{*this};
    SubscriptionListFetch listFetch;
    bool m_hasFetchedNodes = false;
    std::vector<API::UserSubscribeItem> subscriptions;
    bool m_hasConnectionValidationSnapshot = false;
    std::vector<API::UserSubscribeItem> m_connectionValidationSnapshot;
    int m_rememberedSelectionRevision = 0;
};

