/*
 * Fetches the plan list from the panel and keeps the last complete one with its time and owner.
 * fetch() creates a shared Fetch that travels through request(), onReply() and, on failure,
 * fail(); isCurrent() is asked at each stage so that an abandoned or finished load has no further
 * effect. A refused token is handed to the host for recovery, after which the request is repeated
 * once. A failure keeps the previous plans and pauses further loads through m_retryAfter, and a
 * success lifts that pause.
 */
#include "zezova/storeCatalogue.h"

#include "api/urls.h"
#include "logger/logger.h"
#include "network/apiClient.h"
#include "network/elapsedClock.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "zezova/authHandler.h"
#include "zezova/authReply.h"
#include "zezova/storeFreshness.h"
#include "zezova/storeOrderRequests.h"
#include "zezova/storeTexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

using namespace StoreTexts;

namespace {

// Used for the request and for the log lines, so the log names the language that was asked for.
const QString catalogLanguage = QStringLiteral("zh-CN");
const QString catalogTag = QStringLiteral("[Store][Catalog]: ");

QUrl catalogUrl()
{
    QUrl url(API::Urls::publicSubscribeList);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("language"), catalogLanguage);
    url.setQuery(query);
    return url;
}

} // namespace

// The state that the request, reply, recovery and failure paths of one catalogue fetch share.
struct StoreCatalogue::Fetch
{
    // Set just before the completion is called; isCurrent() then refuses the fetch, which keeps
    // the completion from running twice.
    bool completed = false;
    int loadGeneration = 0;
    quint64 sessionGeneration = 0;
    std::function<void(bool, QString)> completion;
};

StoreCatalogue::StoreCatalogue(AuthHandler &auth, Host &host, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_host(host)
{
}

// The owner is compared too: after a change of account, plans only a minute old still count as not
// fresh.
bool StoreCatalogue::freshFor(const QString &user) const
{
    return StoreFreshness::isFresh(m_fetchedAt, maxAgeMs) && m_owner == user;
}

bool StoreCatalogue::blocked() const
{
    // The initial minimum value makes this false until a request has failed.
    return ElapsedClock::now() < m_retryAfter;
}

// Unlike markStale(), also drops the plans and their owner. m_lastError stays together with
// m_retryAfter, because blockedText() is still needed while the pause lasts.
void StoreCatalogue::clear()
{
    m_fetchedAt = 0;
    m_owner = QString();
    m_plans.clear();
}

void StoreCatalogue::fetch(int loadGeneration, quint64 sessionGeneration,
                           std::function<void(bool, QString)> completion)
{
    // Shared by the callbacks of the request and of a recovery, whichever runs last; no single
    // caller outlives them all.
    const auto fetch = std::make_shared<Fetch>();
    fetch->loadGeneration = loadGeneration;
    fetch->sessionGeneration = sessionGeneration;
    fetch->completion = std::move(completion);
    request(fetch, true);
}

bool StoreCatalogue::isCurrent(const FetchPtr &fetch) const
{
    return !fetch->completed && m_host.loadIsCurrent(fetch->loadGeneration, fetch->sessionGeneration);
}

void StoreCatalogue::request(const FetchPtr &fetch, bool recoveryAllowed)
{
    if (!isCurrent(fetch))
        return;
    // Read for each request, so the repeat after a recovery carries the new token. The copy goes
    // along to onReply(), which must name the token that was refused.
    const QString token = m_auth.authToken();
    ApiClient::send(
        StoreOrderRequests::authorized(NetworkRequest::get(catalogUrl()), token), this,
        [this, fetch, token, recoveryAllowed](const NetworkResult &result) {
            onReply(fetch, token, recoveryAllowed, result);
        },
        [this, fetch] { return isCurrent(fetch); });
}

// Ends in one of three ways: the plans are taken, the fetch fails, or the host recovers the
// session and the request is repeated. recoveryAllowed is false on the repeat, so a fetch sends
// two requests at most.
void StoreCatalogue::onReply(const FetchPtr &fetch, const QString &token, bool recoveryAllowed,
                             const NetworkResult &result)
{
    // The load may have been abandoned while the request was under way; such a reply neither
    // changes the plans nor starts a pause.
    if (!isCurrent(fetch))
        return;
    const auto recover = [this, fetch, token] {
        m_host.recoverAfterAuthRejection(
            token, [this, fetch] { return isCurrent(fetch); }, [this, fetch] { request(fetch, false); },
            [this, fetch](const QString &error) {
                fail(fetch, error, {{QStringLiteral("error"), error}, {QStringLiteral("reason"), "auth_recovery_failed"}},
                     0);
            });
    };
    if (!result.ok()) {
        const NetworkError &error = *result.error;
        if (error.isAuthError() && recoveryAllowed) {
            recover();
            return;
        }
        // An authentication error gets here only on the repeated request, when a recovery has
        // already been used up.
        fail(fetch, error.isAuthError() ? sessionVerificationUnavailable : error.userMessage(), error.toJson(),
             error.retryAfterSeconds());
        return;
    }
    const QJsonObject reply = result.json().object();
    QJsonObject diagnostic{{QStringLiteral("httpStatus"), result.httpStatus},
                           {QStringLiteral("requestId"), result.requestId}};
    if (AuthReply::isApiSuccess(reply)) {
        if (accept(reply)) {
            // now() < now() is false, so blocked() lets loads through again from this moment.
            m_retryAfter = ElapsedClock::now();
            m_lastError = QString();
            m_host.catalogueAccepted();
            // Asked again because catalogueAccepted() runs the host's code, which may have
            // abandoned this load. The plans stay taken even then.
            if (isCurrent(fetch)) {
                fetch->completed = true;
                fetch->completion(true, QString());
            }
            return;
        }
        diagnostic.insert(QStringLiteral("reason"), QStringLiteral("incomplete_catalog"));
        fail(fetch, catalogIncomplete, diagnostic, 0);
        return;
    }
    // A panel refusal can also come in the reply's body without a network error. On the repeat it
    // falls through to the failure below.
    if (AuthReply::isAuthRejectedResponse(reply) && recoveryAllowed) {
        recover();
        return;
    }
    diagnostic.insert(QStringLiteral("backendCode"), reply.value(QLatin1String("code")));
    diagnostic.insert(QStringLiteral("reason"), QStringLiteral("catalog_rejected"));
    fail(fetch, backendMessageOr(reply, catalogIncomplete), diagnostic, 0);
}

// Records the pause, logs the diagnostic and completes the fetch. The limit on requests is
// recognised from the diagnostic's own fields, so callers must put the status or backend code
// there; a missing one reads as 0.
void StoreCatalogue::fail(const FetchPtr &fetch, const QString &text, QJsonObject diagnostic, int retryAfterSeconds)
{
    if (!isCurrent(fetch))
        return;
    // The backend's own "code" 401 means too many requests here, not a rejected session.
    const bool rateLimited = diagnostic.value(QLatin1String("httpStatus")).toInt() == 429
        || diagnostic.value(QLatin1String("backendCode")).toInt() == 401;
    // This text answers later loads during the pause and is kept general; the more exact text goes
    // to this fetch's completion only.
    m_lastError = rateLimited ? tooManyRequests : catalogIncomplete;
    // The longer of both pauses applies: 90 s from the server gives 90000 ms, while 10 s or none
    // gives 30000 ms. The cast comes before the multiplication, as an int would overflow above
    // 2147483 seconds.
    const qint64 blockMs = std::max(qint64(retryAfterSeconds) * 1000, minRetryMs);
    m_retryAfter = ElapsedClock::now() + blockMs;
    diagnostic.insert(QStringLiteral("event"), QStringLiteral("catalog_fetch_failed"));
    diagnostic.insert(QStringLiteral("language"), catalogLanguage);
    diagnostic.insert(QStringLiteral("retryAfterMs"), blockMs);
    Logger() << catalogTag << QString::fromUtf8(QJsonDocument(diagnostic).toJson(QJsonDocument::Compact));
    fetch->completed = true;
    fetch->completion(false, rateLimited ? tooManyRequests : text);
}

// Checks the whole reply before touching any member, so an incomplete list leaves the previous
// plans, their time and their owner as they were.
bool StoreCatalogue::accept(const QJsonObject &reply)
{
    if (!API::isValidSubscribeListResponse(reply)) {
        Logger() << catalogTag << "rejected incomplete catalog; retained previous plans";
        return false;
    }
    m_plans = API::SubscribeItem::listFromJson(
        reply.value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray());
    m_fetchedAt = StoreFreshness::now();
    m_owner = m_auth.userEmail();
    Logger() << catalogTag << "loaded plans=" << qint64(m_plans.size()) << " language=" << catalogLanguage;
    return true;
}
