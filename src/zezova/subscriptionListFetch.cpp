/*
 * Fetches the account's subscription list, downloads the configurations of the subscriptions to
 * show, and claims the free plan. Each fetch or refresh is a batch: start() sends the list
 * request, onListReply() hands out the accepted list, and publishDisplay() filters it, downloads
 * the configurations and announces the shown list once they are all stored. One batch is current
 * at a time; a newer one or cancel() raises currentGeneration, and callbacks of older batches then
 * return without effect. An auth refusal goes through AuthHandler's recovery and at most one
 * retry. Slots can start or cancel a batch, so the generation is checked again after signals that
 * more work follows.
 */
#include "zezova/subscriptionListFetch.h"

#include "api/jsonRead.h"
#include "api/urls.h"
#include "logger/logger.h"
#include "network/apiClient.h"
#include "network/clientIdentity.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "network/reportedText.h"
#include "subscription/subscription.h"
#include "zezova/authHandler.h"
#include "zezova/authReply.h"
#include "zezova/subscriptionRules.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace {

// Also reported when the account counts as logged in but its token is empty.
const QString notLoggedIn = QUMO_REPORTED_TEXT("Not logged in");
// Reported when the list request is still refused for auth reasons after the one recovery attempt.
const QString sessionVerificationUnavailable =
    QUMO_REPORTED_TEXT("Session verification temporarily unavailable. Please try again.");
const QString currentSubscriptionsFailed = QUMO_REPORTED_TEXT("Failed to fetch current subscriptions");
// Covers both a failed download and downloaded content that SubscriptionHandler does not accept;
// the log reason tells the two apart.
const QString configFailed = QUMO_REPORTED_TEXT("Failed to fetch subscription config");
const QString claimFailed = QUMO_REPORTED_TEXT("Failed to claim free plan");

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The config URL carries the subscription token: diagnostics name the URL without it, and
// drop it from any text the network layer copied it into.
QString withoutToken(QString text, const QString &token)
{
    // An empty search text matches at every position, so replacing it would scatter the marker
    // through the whole text.
    if (token.isEmpty())
        return text;
    const QString redacted = QStringLiteral("[redacted]");
    text.replace(token, redacted);
    // A URL can hold the token percent-encoded, which the plain replacement does not match: a
    // token a/b appears there as a%2Fb.
    text.replace(QString::fromLatin1(QUrl::toPercentEncoding(token)), redacted);
    return text;
}

// Applies the text version to each top-level string value; keys and values of other types are
// copied as they are.
QJsonObject withoutToken(const QJsonObject &fields, const QString &token)
{
    QJsonObject out;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        out.insert(it.key(), it.value().isString() ? QJsonValue(withoutToken(it.value().toString(), token)) : it.value());
    return out;
}

QString diagnosticConfigUrl(const QUrl &url)
{
    // The whole query is removed and a fixed text put in its place, so the result does not depend
    // on how the token was encoded.
    return url.toString(QUrl::FullyEncoded | QUrl::RemoveQuery) + QStringLiteral("?token=[redacted]");
}

const QRegularExpression &waitingTimePattern()
{
    // Built on the first call and reused. It captures the number in texts such as "90 seconds" or
    // "1 Second", but does not match "90s", as whitespace and the full word are required.
    static const QRegularExpression pattern(QStringLiteral("\\b(\\d+)\\s+seconds?\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Paid plans that ran out of traffic and can be topped up: shown when nothing is usable.
bool isRechargeableSubscription(const API::UserSubscribeItem &item, qint64 now)
{
    // Expiry rules a plan out even when its traffic is used up, and so does a replacement value of
    // zero or less.
    return !hasExpired(item, now) && trafficUsedUp(item) && item.tier() == API::SubscribeTier::Vip
        && item.subscribe.replacement > 0;
}

} // namespace

// What one fetch or refresh carries through its callbacks. It is held by shared pointer, so it
// outlives start() for as long as a pending callback refers to it.
struct SubscriptionListFetch::RefreshBatch
{
    int generation = 0;
    bool background = false;
    // When false, the batch ends after the list was handed out as a snapshot: no configuration is
    // downloaded and the shown list stays as it was.
    bool publishDisplaySnapshot = false;
    QElapsedTimer startTimer;
    QUrl listUrl;
    QString configBase;
};

// Configuration downloads of one batch run this many at a time, however long the list is.
constexpr std::size_t kConcurrentConfigDownloads = 4;

// The config downloads of one batch.
struct SubscriptionListFetch::DownloadSet
{
    // Counts the shown subscriptions whose download has not ended, including those not started
    // yet, so zero means that the whole set is done.
    int outstanding = 0;
    std::size_t next = 0; // the first subscription whose download has not started
    // Stays set once a download failed: a later success in the same set does not clear it.
    bool failed = false;
    // In the order of `shown`, whatever order the downloads end in.
    std::vector<std::optional<SubscriptionContent>> contents;
    // Not changed once the downloads begin, as an index into it also selects the slot in contents.
    std::vector<API::UserSubscribeItem> shown;
};

SubscriptionListFetch::SubscriptionListFetch(AuthHandler &auth, QObject *parent)
    : QObject(parent)
    , auth(auth)
{
}

SubscriptionListFetch::~SubscriptionListFetch() = default;

// ---- Fetch and refresh -----------------------------------------------------------------------

bool SubscriptionListFetch::fetch()
{
    // The second argument has no effect here: a foreground batch publishes the shown list in any
    // case.
    return start(false, false);
}

bool SubscriptionListFetch::refreshInBackground(bool republishShown)
{
    return start(true, republishShown);
}

// Makes the running batch stale and returns whether a foreground fetch was loading. No signal is
// emitted here, so the caller has to announce the loading change when the result is true.
bool SubscriptionListFetch::cancel()
{
    ++currentGeneration;
    backgroundRefreshInFlight = false;
    const bool wasLoading = loading;
    loading = false;
    return wasLoading;
}

bool SubscriptionListFetch::isCurrent(const Batch &batch) const
{
    // Each start and each cancel raises currentGeneration, so a batch that was overtaken can never
    // become current again.
    return batch->generation == currentGeneration;
}

void SubscriptionListFetch::logSubscriptionRefresh(const QString &event, int generation, bool background,
                                                   const QString &reason, QJsonObject fields) const
{
    // The fields come in by value, so these inserts change a copy; they replace entries of the
    // same name that the caller passed.
    fields.insert(QStringLiteral("event"), event);
    fields.insert(QStringLiteral("generation"), QString::number(generation));
    fields.insert(QStringLiteral("background"), background);
    if (!reason.isEmpty())
        fields.insert(QStringLiteral("reason"), reason);
    Logger() << "[Subscribe][RefreshDiagnostic]: "
             << QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

bool SubscriptionListFetch::start(bool background, bool republishShown)
{
    // A refusal is reported through the signal that matches the kind of request, so a failed
    // background refresh does not show up as a failed fetch. The result false means that no batch
    // was started.
    auto reject = [&](const QString &reason) {
        logSubscriptionRefresh(QStringLiteral("batch_rejected"), currentGeneration, background, reason);
        if (background)
            emit backgroundRefreshFailed(notLoggedIn);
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
        // A background refresh gives way to any batch already running. True then means that a
        // fetch is under way, not that this call started one, and republishShown is not passed on
        // to the running batch.
        if (loading || backgroundRefreshInFlight)
            return true;
        token = auth.authToken();
        if (token.isEmpty())
            return reject(QStringLiteral("auth_token_missing"));
        batch->generation = ++currentGeneration;
        backgroundRefreshInFlight = true;
        batch->publishDisplaySnapshot = republishShown;
    } else {
        if (loading)
            return true;
        // A foreground fetch does not wait for a background refresh: the new generation taken
        // below makes that refresh stale. Its callbacks then return early and would not clear this
        // flag themselves.
        backgroundRefreshInFlight = false;
        token = auth.authToken();
        if (token.isEmpty())
            return reject(QStringLiteral("auth_token_missing"));
        loading = true;
        // Taken before the signal below, so that a slot calling cancel() or starting another batch
        // is noticed by the check that follows.
        batch->generation = ++currentGeneration;
        emit loadingChanged();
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

// Sends the list request for the first attempt and for the retry after auth recovery.
// allowAuthRecovery is true for the first and false for the retry, which prevents an endless loop
// of refusal and recovery.
void SubscriptionListFetch::sendListRequest(const Batch &batch, const QString &token, bool allowAuthRecovery)
{
    if (!isCurrent(batch))
        return;
    if (token.isEmpty()) {
        failBatch(batch, notLoggedIn, QStringLiteral("auth_token_missing"));
        return;
    }
    // The panel takes the raw token, without a scheme word.
    const NetworkRequest request = NetworkRequest::get(batch->listUrl).setHeader("Authorization", token.toUtf8());
    // The callback keeps the token it was sent with, since recovery has to know which token was
    // refused and the current one may have changed by then.
    ApiClient::send(
        request, this,
        [this, batch, token, allowAuthRecovery](const NetworkResult &result) {
            onListReply(batch, token, allowAuthRecovery, result);
        },
        [this, batch] { return isCurrent(batch); });
}

void SubscriptionListFetch::onListReply(const Batch &batch, const QString &token, bool allowAuthRecovery,
                                        const NetworkResult &result)
{
    if (!isCurrent(batch))
        return;
    if (!result.ok()) {
        const NetworkError &error = *result.error;
        logSubscriptionRefresh(QStringLiteral("subscription_list_failed"), batch->generation, batch->background,
                               QStringLiteral("network_failure"), error.toJson());
        // An auth error on the first attempt does not end the batch: recovery takes over and
        // either retries the request or fails the batch.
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
    // Checked before parsing, so that an incomplete reply fails the batch instead of being taken
    // for a shorter or empty list, which would replace the snapshot.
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
        // The backend can also refuse the token inside a reply that arrived normally; this takes
        // the same recovery path as an auth error from the network layer.
        if (rejected && allowAuthRecovery) {
            recoverSubscriptionListAuth(batch, token, response.msg);
            return;
        }
        QString error;
        // The backend's own message is preferred, except for an auth refusal. An empty message or
        // the literal "success" would tell the user nothing about a failure, so a general text
        // replaces it.
        if (rejected)
            error = sessionVerificationUnavailable;
        else if (!response.msg.isEmpty() && response.msg != QLatin1String("success"))
            error = response.msg;
        else
            error = batch->background ? QUMO_REPORTED_TEXT("Failed to refresh subscriptions")
                                      : QUMO_REPORTED_TEXT("Failed to fetch subscriptions");
        failBatch(batch, error, QStringLiteral("subscription_list_rejected"), response.msg);
        return;
    }
    response.list = API::UserSubscribeItem::listFromJson(
        reply.value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray());
    // Receivers get the complete list, before the filter for display and even when a configuration
    // download fails later. A slot may end this batch, hence the check that follows.
    emit snapshotAccepted(response.list);
    if (!isCurrent(batch))
        return;
    if (batch->publishDisplaySnapshot)
        publishDisplay(batch, response.list);
    else
        finishBatch(batch);
}

void SubscriptionListFetch::recoverSubscriptionListAuth(const Batch &batch, const QString &failedToken,
                                                        const QString &backendMessage)
{
    // The recovery may finish within this call or go on afterwards. If it is still running, the
    // returned value is not used and the result of authRecoveryFinished decides instead.
    const bool recovered = auth.recoverFromAuthFailure(failedToken);
    if (!isCurrent(batch))
        return;
    if (auth.isRecoveringSession()) {
        // The connection serves one signal. If the batch was overtaken while waiting,
        // retryAfterAuthRecovery() sees the old generation and returns.
        connect(
            &auth, &AuthHandler::authRecoveryFinished, this,
            [this, batch, backendMessage](bool result) { retryAfterAuthRecovery(batch, result, backendMessage); },
            Qt::SingleShotConnection);
        return;
    }
    retryAfterAuthRecovery(batch, recovered, backendMessage);
}

void SubscriptionListFetch::retryAfterAuthRecovery(const Batch &batch, bool recovered, const QString &backendMessage)
{
    if (!isCurrent(batch))
        return;
    // Read again here, because the token of the first attempt is the one that was refused.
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

void SubscriptionListFetch::publishDisplay(const Batch &batch, const std::vector<API::UserSubscribeItem> &list)
{
    // Taken once, so that both passes judge every subscription by the same moment and none can
    // expire between them.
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
        // An empty result is a valid outcome: the stored configurations are cleared first, then
        // the empty list is announced and the batch ends as a success.
        SubscriptionHandler::instance().replaceAll({});
        if (!isCurrent(batch))
            return;
        emit listShown({});
        finishBatch(batch);
        if (!batch->background && isCurrent(batch))
            emit nodesFetched();
        return;
    }
    set->outstanding = int(set->shown.size());
    set->contents.resize(set->shown.size());
    // Starts the first downloads, up to the limit; applyDownloadedConfigs() starts the rest one by
    // one. A rejected URL fails inside downloadConfig() and moves next to the end, which also
    // stops this loop.
    while (set->next < kConcurrentConfigDownloads && set->next < set->shown.size()) {
        if (!isCurrent(batch))
            return;
        // next is raised before downloadConfig() runs, so its value is already right if that call
        // fails at once and applyDownloadedConfigs() reads it.
        downloadConfig(batch, set, set->next++);
    }
}

void SubscriptionListFetch::downloadConfig(const Batch &batch, const std::shared_ptr<DownloadSet> &set, std::size_t index)
{
    const API::UserSubscribeItem &item = set->shown.at(index);
    AppDebugStream() << "Processing subscription id: " << item.id;
    const QUrl url = subscriptionConfigUrl(batch->configBase, item.token);
    if (item.token.isEmpty() || !url.isValid()) {
        logSubscriptionRefresh(QStringLiteral("config_request_rejected"), batch->generation, batch->background,
                               QStringLiteral("invalid_config_identity"),
                               {{QStringLiteral("url"), diagnosticConfigUrl(url)}});
        // No request is sent, yet the subscription counts as ended, so applyDownloadedConfigs()
        // must still be called or outstanding would never reach zero.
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
                // Stored by index, so the contents match the order of shown even when the second
                // download ends before the first.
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

// Called once for each download that ended, whether it succeeded, failed or was rejected before
// sending. The last call applies the whole set or fails the batch; contents are not stored
// piecemeal.
void SubscriptionListFetch::applyDownloadedConfigs(const Batch &batch, const std::shared_ptr<DownloadSet> &set)
{
    --set->outstanding;
    if (!isCurrent(batch))
        return;
    // The next download takes the place of the one that ended; after a failure none is started,
    // as the batch fails anyway.
    if (set->failed) {
        // Removes the downloads that will never start from the count. With 10 shown and 4 started,
        // the first failure takes outstanding from 10 to 9, then subtracts 10 - 4 = 6, leaving the
        // 3 still running. As next moves to the end, a second failure subtracts nothing.
        set->outstanding -= int(set->shown.size() - set->next);
        set->next = set->shown.size();
    } else if (set->next < set->shown.size()) {
        downloadConfig(batch, set, set->next++);
        return;
    }
    if (set->outstanding > 0 || !isCurrent(batch))
        return;
    // Reported after the running downloads have ended, so the batch stays in flight until then and
    // fails once, however many downloads failed.
    if (set->failed) {
        failBatch(batch, configFailed, QStringLiteral("config_download_failed"));
        return;
    }
    QList<SubscriptionContent> contents;
    // Each slot is filled at this point: outstanding is zero and nothing failed, so every download
    // has stored its content.
    for (const std::optional<SubscriptionContent> &content : set->contents)
        contents.append(*content);
    // The configurations are replaced before listShown is emitted, so a receiver of the new list
    // finds the matching contents already in place.
    if (!SubscriptionHandler::instance().replaceAll(contents)) {
        failBatch(batch, configFailed, QStringLiteral("config_parse_failed"));
        return;
    }
    if (!isCurrent(batch))
        return;
    emit listShown(set->shown);
    // The batch is finished before nodesFetched, so its receivers see loading as false. A slot of
    // loadingChanged may already have started another fetch, in which case nodesFetched is left to
    // that one.
    finishBatch(batch);
    if (!batch->background && isCurrent(batch))
        emit nodesFetched();
}

void SubscriptionListFetch::finishBatch(const Batch &batch)
{
    if (!isCurrent(batch))
        return;
    logSubscriptionRefresh(QStringLiteral("batch_finished"), batch->generation, batch->background, QString(),
                           {{QStringLiteral("outcome"), QStringLiteral("success")},
                            {QStringLiteral("durationMs"), batch->startTimer.elapsed()}});
    if (batch->background) {
        backgroundRefreshInFlight = false;
    } else {
        loading = false;
        emit loadingChanged();
    }
}

// Ends the batch with an error, which goes to the signal for its kind. backendMessage is for the
// log alone. A stale batch reports nothing, as its flags now belong to a newer batch or were
// cleared by cancel().
void SubscriptionListFetch::failBatch(const Batch &batch, const QString &error, const QString &reason,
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
        emit backgroundRefreshFailed(error);
        return;
    }
    loading = false;
    // Loading is announced as over before the error. If a slot starts a new fetch in response, the
    // old error is dropped.
    emit loadingChanged();
    if (isCurrent(batch))
        emit fetchFailed(error);
}

// ---- Free plan claim -------------------------------------------------------------------------

bool SubscriptionListFetch::claimFreeSubscription()
{
    // A claim is not a batch, so its log entries carry the generation current at the time of
    // logging.
    auto log = [this](const QString &event, const QString &reason, const QJsonObject &fields = {}) {
        logSubscriptionRefresh(event, currentGeneration, false, reason, fields);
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
    // Being logged in is not enough: after a logout and a new login it would hold again, while the
    // session generation tells the two sessions apart.
    const auto sameSession = [this, generation] {
        return auth.isLoggedIn() && auth.sessionGeneration() == generation;
    };
    QJsonDocument document;
    try {
        const NetworkRequest request = NetworkRequest::post(QUrl(API::Urls::publicSubscribeClaimFree))
                                           .setHeader("Authorization", token.toUtf8())
                                           .setHeader("Content-Type", "application/json");
        // Blocks until the reply is there. Failures arrive as a thrown NetworkError here, unlike
        // the list request, whose callback receives them in the result.
        document = ApiClient::sendBlocking(request).json();
    } catch (const NetworkError &error) {
        if (sameSession()) {
            log(QStringLiteral("free_claim_failed"), QStringLiteral("network_failure"), error.toJson());
            emit freeSubscriptionClaimFailed(error.isAuthError()
                                                 ? QUMO_REPORTED_TEXT("Authentication expired, please log in again")
                                                 : error.userMessage(claimFailed));
        }
        return false;
    }
    // The reply belongs to the session that asked for it. If that session has ended, the result is
    // dropped without a signal.
    if (!sameSession())
        return false;
    // A reply that is no object is logged but not returned on: document.object() is then empty, so
    // claimed is false and the branches below report the outcome.
    if (!document.isObject())
        log(QStringLiteral("free_claim_parse_failed"), QStringLiteral("json_object_required"));
    const QJsonObject reply = document.object();
    const QString msg = API::JsonRead::message(reply.value(QLatin1String("msg")));
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    const bool claimed = data.value(QLatin1String("success")).toBool(false);
    // A numeric string counts as well as a number; past the 64-bit range it is the longest wait.
    const qlonglong remaining = API::JsonRead::int64(data.value(QLatin1String("remaining_time")));

    if (msg == QLatin1String("success")) {
        if (claimed) {
            emit freeSubscriptionClaimed();
            // A foreground fetch, so the shown list is rebuilt after the claim. It is skipped if a
            // slot of the signal above ended the session.
            if (sameSession())
                start(false, false);
            return true;
        }
        // The message "success" only says that the request was handled; data.success decides
        // whether the plan was granted. Without it, the remaining time is reported as received.
        log(QStringLiteral("free_claim_rejected"), QStringLiteral("claim_unavailable"));
        emit freeSubscriptionClaimUnavailable(remaining);
        return false;
    }
    // The numeric field takes precedence, and the message text is searched only when that field
    // gives no positive time. With remaining_time 0 and a message containing "90 seconds", waiting
    // becomes 90.
    qlonglong waiting = remaining > 0 ? remaining : 0;
    if (waiting <= 0) {
        const QRegularExpressionMatch match = waitingTimePattern().match(msg);
        if (match.hasMatch()) {
            bool ok = false;
            const qlonglong seconds = match.captured(1).toLongLong(&ok);
            // A number too large for 64 bits makes ok false; waiting then stays 0 and the reply is
            // reported as a failed claim rather than a cooldown.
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
    emit freeSubscriptionClaimFailed(msg.isEmpty() ? claimFailed : msg);
    return false;
}
