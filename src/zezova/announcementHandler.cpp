/*
 * Fetches announcements for the signed-in user and keeps two lists, one for popups and one for the
 * page, which are read out by index as variant maps. Popups are fetched in the background after a
 * sign-in or a restored session; the blocking calls fill either list on demand and share one
 * loading flag. Both paths remember the token and session generation before sending and drop a
 * reply whose session has changed. A change of the login state empties both lists. Each fetch
 * writes its start and its outcome to the log through a diagnostic object.
 */
#include "zezova/announcementHandler.h"

#include "api/announcementListResponse.h"
#include "api/urls.h"
#include "logger/logger.h"
#include "network/apiClient.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "network/reportedText.h"
#include "zezova/authHandler.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <atomic>
#include <memory>
#include <source_location>

namespace {

const QString notLoggedIn = QUMO_REPORTED_TEXT("Not logged in");
const QString authExpired = QUMO_REPORTED_TEXT("Authentication expired, please log in again");
const QString fetchFailed = QUMO_REPORTED_TEXT("Failed to fetch announcements");
const QLatin1String success("success");

// Numbers the fetches of both paths, so the lines of one fetch can be told apart in the log.
std::atomic<quint64> announcementFetchCounter{0};

// One fetch's trace: "[Announcement][FetchDiagnostic]: " lines that share its number, URL and clock.
struct AnnouncementFetchDiagnostic
{
    AnnouncementFetchDiagnostic(const QUrl &url, bool popup)
        : fetchId(QString::number(++announcementFetchCounter))
        , url(url)
        , popup(popup)
    {
        timer.start();
    }

    // The default location is evaluated where record is called, so the log line points at the
    // caller. The common fields are inserted last and replace entries of the same name that the
    // caller passed.
    void record(const QString &event, QJsonObject fields = {},
                std::source_location location = std::source_location::current()) const
    {
        fields.insert(QStringLiteral("event"), event);
        fields.insert(QStringLiteral("fetchId"), fetchId);
        fields.insert(QStringLiteral("popup"), popup);
        fields.insert(QStringLiteral("url"), QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded)));
        fields.insert(QStringLiteral("durationMs"), qint64(timer.elapsed()));
        Logger(location) << "[Announcement][FetchDiagnostic]: "
                         << QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
    }

    // Passes its own caller's location on; without it, the log would point at the record call
    // inside this method.
    void finished(const QString &outcome, const QString &reason, QJsonObject fields = {},
                  std::source_location location = std::source_location::current()) const
    {
        fields.insert(QStringLiteral("outcome"), outcome);
        fields.insert(QStringLiteral("reason"), reason);
        record(QStringLiteral("fetch_finished"), fields, location);
    }

    QString fetchId;
    QUrl url;
    bool popup = false;
    QElapsedTimer timer;
};

// For page 1, size 10 and popup true, the query is "page=1&size=10&popup=true". Without popup the
// item is left out, not sent as false.
QUrl announcementListUrl(int page, int size, bool popup)
{
    QUrl url(API::Urls::publicAnnouncementList, QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(page));
    query.addQueryItem(QStringLiteral("size"), QString::number(size));
    if (popup)
        query.addQueryItem(QStringLiteral("popup"), QStringLiteral("true"));
    url.setQuery(query);
    return url;
}

// The panel takes the raw session token, without a scheme word.
NetworkRequest announcementListRequest(const QUrl &url, const QString &token)
{
    return NetworkRequest::get(url).setHeader("Authorization", token.toUtf8());
}

// Logs a reply of an unexpected shape; whether the fetch succeeded is decided by "msg" alone.
void parseAnnouncementResponse(const QJsonDocument &document, const AnnouncementFetchDiagnostic &diagnostic)
{
    const auto parseFailed = [&](const char *reason) {
        diagnostic.record(QStringLiteral("response_parse_failed"), {{QStringLiteral("reason"), QLatin1String(reason)}});
    };
    if (!document.isObject()) {
        parseFailed("json_object_required");
        return;
    }
    const QJsonObject reply = document.object();
    // A rejected reply need not carry a list, so it is not logged as malformed; the fetch itself
    // records it as backend_rejected.
    if (reply.value(QLatin1String("msg")).toString() != success)
        return;
    const QJsonValue data = reply.value(QLatin1String("data"));
    if (!data.isObject() || !data.toObject().value(QLatin1String("announcements")).isArray())
        parseFailed("announcements_array_required");
}

// The shown announcements in the reply's order, at most `size` of them (the page size the request
// asked for: a longer reply keeps its first ones); with popupOnly, only those marked to pop up.
void filterVisibleAnnouncements(const API::AnnouncementListResponse &reply, bool popupOnly, int size,
                                std::vector<API::Announcement> &out)
{
    // The list is replaced, not extended. A negative size gives a limit of 0 and so an empty list.
    // Hidden items do not use up the limit: with size 2 and the items shown, hidden, shown, shown,
    // the first and third are kept.
    out.clear();
    const std::size_t limit = std::size_t(std::max(size, 0));
    for (const API::Announcement &item : reply.data.announcements) {
        if (out.size() >= limit)
            break;
        if (item.show && (!popupOnly || item.popup))
            out.push_back(item);
    }
}

// The keys are what readers of the map look up. The two times go out as double, which holds whole
// numbers exactly up to 2^53.
QVariantMap announcementToVariantMap(const API::Announcement &item)
{
    return {
        {QStringLiteral("id"), item.id},
        {QStringLiteral("title"), item.title},
        {QStringLiteral("content"), item.content},
        {QStringLiteral("show"), item.show},
        {QStringLiteral("pinned"), item.pinned},
        {QStringLiteral("popup"), item.popup},
        {QStringLiteral("created_at"), double(item.created_at)},
        {QStringLiteral("updated_at"), double(item.updated_at)},
    };
}

// An index outside the list gives an empty map. The sign is tested before the cast, since a
// negative int would become a huge size_t.
QVariantMap announcementAt(const std::vector<API::Announcement> &list, int index)
{
    return index >= 0 && std::size_t(index) < list.size() ? announcementToVariantMap(list[std::size_t(index)])
                                                          : QVariantMap();
}

QJsonObject visibleCount(std::size_t count)
{
    return {{QStringLiteral("visibleCount"), qint64(count)}};
}

QJsonObject backendMessage(const QString &msg)
{
    return {{QStringLiteral("backendMessage"), msg}};
}

} // namespace

AnnouncementHandler &AnnouncementHandler::instance()
{
    static AnnouncementHandler handler(AuthHandler::instance());
    return handler;
}

AnnouncementHandler::AnnouncementHandler(AuthHandler &auth, QObject *parent)
    : QObject(parent)
    , auth(auth)
{
    // Queued, so the fetch starts after every handler of the sign-in (the clearing included).
    const auto queuePopupFetch = [this] {
        // With this as the context object, a queued call is discarded if the handler is destroyed
        // first.
        QMetaObject::invokeMethod(this, [this] { fetchPopupAnnouncementsAsync(1, 10); }, Qt::QueuedConnection);
    };
    connect(&auth, &AuthHandler::loginSucceeded, this, queuePopupFetch);
    connect(&auth, &AuthHandler::sessionRestored, this, queuePopupFetch);
    connect(&auth, &AuthHandler::isLoggedInChanged, this, &AnnouncementHandler::clearOnLogout);
}

AnnouncementHandler::~AnnouncementHandler() = default;

// A flag is used and not the list's size, so an empty list that was fetched still counts. The
// email ties the list to the account it was fetched for.
bool AnnouncementHandler::hasFetchedPageAnnouncements() const
{
    return pageAnnouncementsFetched && auth.userEmail() == pageAnnouncementsEmail;
}

// The token alone is not enough: the generation also tells apart two sessions that happen to carry
// the same token.
bool AnnouncementHandler::isSameSession(const QString &token, quint64 generation) const
{
    return auth.isLoggedIn() && auth.authToken() == token && auth.sessionGeneration() == generation;
}

// Fetches popups without blocking. Failures are only logged and operationFailed is not emitted, as
// the user did not ask for this fetch. A second call for the same token is dropped while the first
// is under way, but a new session with another token may start its own.
void AnnouncementHandler::fetchPopupAnnouncementsAsync(int page, int size)
{
    const QString token = auth.authToken();
    if (!auth.isLoggedIn() || token.isEmpty())
        return;
    if (popupFetchInFlight && popupFetchToken == token)
        return;
    popupFetchInFlight = true;
    popupFetchToken = token;

    const QUrl url = announcementListUrl(page, size, true);
    // Shared with the callback, which runs after this method has returned, so the final log line
    // keeps the same number and clock.
    auto diagnostic = std::make_shared<const AnnouncementFetchDiagnostic>(url, true);
    diagnostic->record(QStringLiteral("fetch_started"));
    const quint64 generation = auth.sessionGeneration();
    ApiClient::send(announcementListRequest(url, token), this,
                    [this, token, generation, size, diagnostic](const NetworkResult &result) {
                        // Another session's fetch may have taken the marker over meanwhile.
                        if (popupFetchToken == token) {
                            // Released before the result is examined, so none of the early returns
                            // below can leave the marker set and block later fetches.
                            popupFetchInFlight = false;
                            popupFetchToken.clear();
                        }
                        if (!result.ok()) {
                            diagnostic->finished(QStringLiteral("failure"), QStringLiteral("network_failure"),
                                                 result.error->toJson());
                            return;
                        }
                        if (!isSameSession(token, generation)) {
                            diagnostic->finished(QStringLiteral("ignored"), QStringLiteral("auth_changed"));
                            return;
                        }
                        const QJsonDocument document = result.json();
                        parseAnnouncementResponse(document, *diagnostic);
                        const auto reply = API::AnnouncementListResponse::fromJson(document.object());
                        if (reply.msg != success) {
                            diagnostic->finished(QStringLiteral("failure"), QStringLiteral("backend_rejected"),
                                                 backendMessage(reply.msg));
                            return;
                        }
                        // Reached only with an accepted reply of the same session; the earlier
                        // exits leave the popup list as it was.
                        filterVisibleAnnouncements(reply, true, size, popupAnnouncements);
                        diagnostic->finished(QStringLiteral("success"), QStringLiteral("completed"),
                                             visibleCount(popupAnnouncements.size()));
                        emit popupAnnouncementsChanged();
                    });
}

// Common part of the blocking fetches. It returns true only once target has been filled, and the
// caller then emits the signal for its list. After setLoading(true), each way out must switch
// loading off again, or later calls would be rejected as already loading.
bool AnnouncementHandler::fetchAnnouncements(int page, int size, bool popup, std::vector<API::Announcement> &target)
{
    const QUrl url = announcementListUrl(page, size, popup);
    const AnnouncementFetchDiagnostic diagnostic(url, popup);
    diagnostic.record(QStringLiteral("fetch_started"));
    if (!auth.isLoggedIn()) {
        diagnostic.finished(QStringLiteral("rejected"), QStringLiteral("not_logged_in"));
        emit operationFailed(notLoggedIn);
        return false;
    }
    // The wait below runs other events, so a second call can arrive while the first is still
    // inside this method. It is turned away without operationFailed.
    if (m_isLoading) {
        diagnostic.finished(QStringLiteral("rejected"), QStringLiteral("already_loading"));
        return false;
    }
    setLoading(true);

    const QString token = auth.authToken();
    const quint64 generation = auth.sessionGeneration();
    // The wait runs other events: the user may sign out or switch accounts meanwhile, and what
    // comes back then belongs to an account that is no longer here.
    const auto sessionChanged = [&] {
        if (isSameSession(token, generation))
            return false;
        diagnostic.finished(QStringLiteral("ignored"), QStringLiteral("auth_changed"));
        setLoading(false);
        return true;
    };
    QJsonDocument document;
    try {
        document = ApiClient::sendBlocking(announcementListRequest(url, token)).json();
    } catch (const NetworkError &error) {
        // Tested before the error is reported, so a failure from the former session, such as an
        // expired login, is not shown to the account that is here now.
        if (sessionChanged())
            return false;
        diagnostic.finished(QStringLiteral("failure"), QStringLiteral("network_failure"), error.toJson());
        setLoading(false);
        handleAuthExpired(error);
        return false;
    }
    if (sessionChanged())
        return false;

    parseAnnouncementResponse(document, diagnostic);
    const auto reply = API::AnnouncementListResponse::fromJson(document.object());
    if (reply.msg != success) {
        diagnostic.finished(QStringLiteral("failure"), QStringLiteral("backend_rejected"), backendMessage(reply.msg));
        setLoading(false);
        // The backend's own text is preferred; the general one fills in when the reply has no
        // message.
        emit operationFailed(reply.msg.isEmpty() ? fetchFailed : reply.msg);
        return false;
    }
    // The one place where target is written, so a failed fetch keeps the earlier list.
    filterVisibleAnnouncements(reply, popup, size, target);
    diagnostic.finished(QStringLiteral("success"), QStringLiteral("completed"), visibleCount(target.size()));
    setLoading(false);
    return true;
}

bool AnnouncementHandler::fetchPopupAnnouncements(int page, int size)
{
    if (!fetchAnnouncements(page, size, true, popupAnnouncements))
        return false;
    emit popupAnnouncementsChanged();
    return true;
}

bool AnnouncementHandler::fetchPageAnnouncements(int page, int size)
{
    // Sorting runs only after a successful fetch. It also records the owner and emits the change
    // signal, so it is needed even for an empty list.
    return fetchAnnouncements(page, size, false, pageAnnouncements) && sortPageAnnouncements();
}

// A list already held for this account is reused without looking at page or size;
// fetchPageAnnouncements sends a new request.
bool AnnouncementHandler::ensurePageAnnouncements(int page, int size)
{
    if (hasFetchedPageAnnouncements())
        return true;
    return fetchPageAnnouncements(page, size);
}

bool AnnouncementHandler::sortPageAnnouncements()
{
    // Pinned first; each group keeps the backend's order.
    std::stable_sort(pageAnnouncements.begin(), pageAnnouncements.end(),
                     [](const API::Announcement &a, const API::Announcement &b) { return a.pinned && !b.pinned; });
    pageAnnouncementsFetched = true;
    pageAnnouncementsEmail = auth.userEmail();
    emit pageAnnouncementsChanged();
    return true;
}

QVariantMap AnnouncementHandler::getPopupAnnouncement(int index) const
{
    return announcementAt(popupAnnouncements, index);
}

QVariantMap AnnouncementHandler::getPageAnnouncement(int index) const
{
    return announcementAt(pageAnnouncements, index);
}

// Clears without asking whether the user signed in or out. A fetch under way is not cancelled; its
// reply is later dropped by isSameSession.
void AnnouncementHandler::clearOnLogout()
{
    // Noted before the clearing, so that signals go out only for lists that held something. A page
    // list that was fetched but empty counts too, as its fetched state is lost.
    const bool hadPopups = !popupAnnouncements.empty();
    const bool hadPage = !pageAnnouncements.empty() || pageAnnouncementsFetched;
    popupAnnouncements.clear();
    pageAnnouncements.clear();
    popupFetchInFlight = false;
    popupFetchToken.clear();
    pageAnnouncementsFetched = false;
    pageAnnouncementsEmail.clear();
    // Signals come after all fields are reset, so a listener that reads back or fetches again
    // meets the cleared state.
    if (hadPopups)
        emit popupAnnouncementsChanged();
    if (hadPage)
        emit pageAnnouncementsChanged();
}

// Only chooses the text to report; the session is not ended here. Errors other than authentication
// ones use their own message, with the general fetch text passed along.
void AnnouncementHandler::handleAuthExpired(const NetworkError &error)
{
    emit operationFailed(error.isAuthError() ? authExpired : error.userMessage(fetchFailed));
}

void AnnouncementHandler::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}
