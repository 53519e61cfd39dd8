#pragma once

#include "api/userSubscribeItem.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class AuthHandler;
class NetworkResult;

// The subscription list fetch of SubscribeHandler, one batch at a time: the list request with the
// session's token, one recovery of a rejected session through AuthHandler and a second request,
// then the configuration downloads of the subscriptions the pages show. A foreground batch holds
// isLoading for its length and always publishes the shown list; a background batch gives the
// snapshot the usability checks read, and the shown list only when asked to. A batch counts while
// its generation is the fetch's own: cancel() (a session change) turns every reply of an older
// batch stale. The free plan's claim, which ends in a foreground batch, is here as well.
//
// What the fetch accepts is handed over synchronously by signals (snapshotAccepted, listShown);
// after each of them the fetch checks again that its batch still counts.
class SubscriptionListFetch : public QObject
{
    Q_OBJECT

public:
    explicit SubscriptionListFetch(AuthHandler &auth, QObject *parent = nullptr);
    ~SubscriptionListFetch() override;

    bool isLoading() const { return loading; }
    int generation() const { return currentGeneration; }

    // A foreground batch, unless one is running. False when signed out or without a token (the
    // failure reported by fetchFailed).
    bool fetch();
    // A background batch, unless any batch is running; the shown list is published again when
    // republishShown. False as fetch(), reported by backgroundRefreshFailed.
    bool refreshInBackground(bool republishShown);
    // Makes the running batch stale and clears the in-flight state without a signal; true when
    // a foreground batch was running.
    bool cancel();

    bool claimFreeSubscription();

signals:
    void loadingChanged();
    // The accepted list reply, whole: the snapshot of the usability checks.
    void snapshotAccepted(const std::vector<API::UserSubscribeItem> &list);
    // The subscriptions to show, their configurations stored already.
    void listShown(const std::vector<API::UserSubscribeItem> &shown);
    void nodesFetched();
    void fetchFailed(const QString &error);
    void backgroundRefreshFailed(const QString &error);
    void freeSubscriptionClaimed();
    void freeSubscriptionClaimUnavailable(qlonglong remainingSeconds);
    void freeSubscriptionClaimFailed(const QString &error);

private:
    struct RefreshBatch;
    struct DownloadSet;
    using Batch = std::shared_ptr<RefreshBatch>;

    bool start(bool background, bool republishShown);
    bool isCurrent(const Batch &batch) const;
    void sendListRequest(const Batch &batch, const QString &token, bool allowAuthRecovery);
    void onListReply(const Batch &batch, const QString &token, bool allowAuthRecovery, const NetworkResult &result);
    void recoverSubscriptionListAuth(const Batch &batch, const QString &failedToken, const QString &backendMessage);
    void retryAfterAuthRecovery(const Batch &batch, bool recovered, const QString &backendMessage);
    void publishDisplay(const Batch &batch, const std::vector<API::UserSubscribeItem> &list);
    void downloadConfig(const Batch &batch, const std::shared_ptr<DownloadSet> &set, std::size_t index);
    void applyDownloadedConfigs(const Batch &batch, const std::shared_ptr<DownloadSet> &set);
    void finishBatch(const Batch &batch);
    void failBatch(const Batch &batch, const QString &error, const QString &reason,
                   const QString &backendMessage = QString());
    void logSubscriptionRefresh(const QString &event, int generation, bool background, const QString &reason,
                                QJsonObject fields = {}) const;

    AuthHandler &auth;
    bool loading = false;
    bool backgroundRefreshInFlight = false;
    int currentGeneration = 0;
};
