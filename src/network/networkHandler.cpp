#include "network/networkHandler.h"

#include "logger/logger.h"
#include "network/networkSeams.h"
#include "network/reportedText.h"
#include "network/singleAttemptUpload.h"
#include "network/trustedCertificates.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

namespace {

std::atomic<quint64> requestCounter{0};
std::atomic<bool> tunnelActiveFlag{false};
std::atomic<qint64> routeRecoveryDeadline{0};

const char requestIdProperty[] = "app.requestId";
const char terminationProperty[] = "app.requestTerminationReason";

QString encodedUrl(const QUrl &url)
{
    return url.toString(QUrl::RemovePassword | QUrl::FullyEncoded);
}

struct RequestDiagnostic
{
    QString requestId;
    QString method;
    QUrl url;
    QElapsedTimer timer;
    bool finishLogged = false;

    void log(const QString &event, QJsonObject fields) const
    {
        fields.insert(QStringLiteral("event"), event);
        fields.insert(QStringLiteral("requestId"), requestId);
        fields.insert(QStringLiteral("method"), method);
        fields.insert(QStringLiteral("url"), encodedUrl(url));
        fields.insert(QStringLiteral("totalElapsedMs"), timer.elapsed());
        Logger() << "[Network][RequestDiagnostic]: "
                 << QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
    }

    void logOutcome(int qtErrorCode, int httpStatus, const QString &termination, bool consumerAlive,
                    const QString &errorText, const QUrl &responseUrl, const QByteArray &redirectLocation)
    {
        if (finishLogged)
            return;
        finishLogged = true;
        QJsonObject fields{
            {QStringLiteral("outcome"), qtErrorCode != 0 ? QStringLiteral("failure") : QStringLiteral("success")},
            {QStringLiteral("layer"), QStringLiteral("transport")},
            {QStringLiteral("durationMs"), timer.elapsed()},
            {QStringLiteral("httpStatus"), httpStatus},
            {QStringLiteral("qtErrorCode"), qtErrorCode},
            {QStringLiteral("termination"), termination},
            {QStringLiteral("consumerAlive"), consumerAlive},
        };
        if (!errorText.isEmpty())
            fields.insert(QStringLiteral("error"), errorText);
        if (!redirectLocation.isEmpty()) {
            fields.insert(QStringLiteral("responseUrl"), encodedUrl(responseUrl));
            fields.insert(QStringLiteral("redirectLocation"), QString::fromUtf8(redirectLocation));
            const QUrl target = responseUrl.resolved(QUrl::fromEncoded(redirectLocation));
            fields.insert(QStringLiteral("redirectTargetUrl"), encodedUrl(target));
        } else if (qtErrorCode == QNetworkReply::TooManyRedirectsError
                   || qtErrorCode == QNetworkReply::InsecureRedirectError) {
            fields.insert(QStringLiteral("responseUrl"), encodedUrl(responseUrl));
        }
        log(QStringLiteral("request_finished"), fields);
    }
};

bool isLoopbackUrl(const QUrl &url)
{
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

// Credentials set by the caller, in a header or in the body, must never follow a redirect to
// another origin.
bool carriesCredentials(const NetworkRequest &request)
{
    if (request.credentialBody)
        return true;
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        if (it.key().compare("Authorization", Qt::CaseInsensitive) == 0
            || it.key().compare("Cookie", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QNetworkRequest toQNetworkRequest(const NetworkRequest &request)
{
    QNetworkRequest qtRequest(request.url());
    qtRequest.setTransferTimeout(request.transferTimeoutMs);
    if (NetworkHandler::routeRecoveryActive() || tunnelActiveFlag.load()) {
        qtRequest.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
        qtRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        qtRequest.setRawHeader("Connection", "close");
    }
    QNetworkRequest::RedirectPolicy policy = QNetworkRequest::ManualRedirectPolicy;
    if (request.manualRedirects == 0)
        policy = carriesCredentials(request) ? QNetworkRequest::SameOriginRedirectPolicy
                                             : QNetworkRequest::NoLessSafeRedirectPolicy;
    qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
    if (!request.contentType.isEmpty())
        qtRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        qtRequest.setRawHeader(it.key(), it.value());
    return qtRequest;
}

QString terminationOf(QNetworkReply *reply, int httpStatus)
{
    const QString reason = reply->property(terminationProperty).toString();
    if (!reason.isEmpty())
        return reason;
    switch (reply->error()) {
    case QNetworkReply::NoError:
        return QStringLiteral("completed");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("qt_timeout");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("unattributed_cancellation");
    default:
        return httpStatus < 400 ? QStringLiteral("network_error") : QStringLiteral("http_error");
    }
}

// Errors that prove a body-less request never left the client.
bool provesNotSent(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return true;
    default:
        return false;
    }
}

int httpStatusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

NetworkHandler &NetworkHandler::instance()
{
    static NetworkHandler handler;
    return handler;
}

NetworkHandler::NetworkHandler()
    : manager(new QNetworkAccessManager(this))
{
    TrustedCertificates::installFromEnvironment();
    NetworkSeams::configureManager(manager);
    // The manager's worker thread posts to the application object; destroying it at static
    // destruction, after that object is gone, crashes the exit. Release it while it still lives.
    qAddPostRoutine([] { instance().releaseManager(); });
}

NetworkHandler::~NetworkHandler()
{
    releaseManager();
}

void NetworkHandler::releaseManager()
{
    trackedReplies.clear();
    delete manager;
    manager = nullptr;
}

void NetworkHandler::dispatch(const NetworkRequest &request, QObject *context,
                              std::function<void(const NetworkResult &)> callback, bool asynchronous)
{
    auto diagnostic = std::make_shared<RequestDiagnostic>();
    diagnostic->requestId = QString::number(requestCounter.fetch_add(1) + 1);
    diagnostic->method = QString::fromLatin1(request.method());
    diagnostic->url = request.url();
    diagnostic->timer.start();
    diagnostic->log(QStringLiteral("request_start"),
                    {{QStringLiteral("transferTimeoutMs"), request.transferTimeoutMs},
                     {QStringLiteral("attemptTimeoutMs"), request.attemptTimeoutMs},
                     {QStringLiteral("asynchronous"), asynchronous},
                     {QStringLiteral("tunnelActive"), tunnelActiveFlag.load()},
                     {QStringLiteral("routeRecovery"), routeRecoveryActive()}});

    const bool loopback = isLoopbackUrl(request.url());
    std::shared_ptr<QNetworkAccessManager> freshManager;
    if (!manager) {
        manager = new QNetworkAccessManager(this);
        NetworkSeams::configureManager(manager);
    }
    QNetworkAccessManager *chosen = manager;
    if (!loopback && (tunnelActiveFlag.load() || routeRecoveryActive())) {
        freshManager.reset(new QNetworkAccessManager, [](QNetworkAccessManager *m) { m->deleteLater(); });
        NetworkSeams::configureManager(freshManager.get());
        chosen = freshManager.get();
    }

    QNetworkReply *reply = startReply(chosen, toQNetworkRequest(request), request.method(), request.body);
    reply->setProperty(requestIdProperty, diagnostic->requestId);

    // The transfer timeout restarts with every byte, so a reply trickling in would never meet
    // it: without an attempt timeout of its own, the attempt ends when that much time is up.
    const int attemptDeadlineMs = request.attemptTimeoutMs > 0 ? request.attemptTimeoutMs : request.transferTimeoutMs;
    if (attemptDeadlineMs > 0) {
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        deadline->setTimerType(Qt::PreciseTimer);
        deadline->setInterval(attemptDeadlineMs);
        connect(deadline, &QTimer::timeout, reply, [reply] {
            if (reply->isFinished())
                return;
            reply->setProperty(terminationProperty, QStringLiteral("attempt_deadline_exceeded"));
            reply->abort();
        });
        connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
        deadline->start();
    }

    // Reading stops at the bound, announced or not: a hostile reply cannot fill the memory.
    const qint64 maxResponseBytes = request.maxResponseBytes;
    const auto refuseOversized = [reply, maxResponseBytes] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (reply->isFinished() || (announced <= maxResponseBytes && reply->bytesAvailable() <= maxResponseBytes))
            return;
        reply->setProperty(terminationProperty, QStringLiteral("response_too_large"));
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, refuseOversized);
    connect(reply, &QNetworkReply::readyRead, reply, refuseOversized);

    const QPointer<QObject> guardedContext(context);
    const bool hadContext = context != nullptr;
    auto consumerAlive = [guardedContext, hadContext] { return !hadContext || !guardedContext.isNull(); };

    connect(reply, &QNetworkReply::finished, reply, [reply, diagnostic, consumerAlive] {
        const int status = httpStatusOf(reply);
        QString errorText;
        QUrl responseUrl;
        QByteArray location;
        if (reply->error() != QNetworkReply::NoError) {
            location = reply->rawHeader("Location");
            if (location.isEmpty())
                location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute)
                               .toUrl()
                               .toString(QUrl::FullyEncoded)
                               .toUtf8();
            errorText = reply->errorString();
            responseUrl = reply->url();
        }
        diagnostic->logOutcome(int(reply->error()), status, terminationOf(reply, status), consumerAlive(), errorText,
                               responseUrl, location);
    });
    connect(reply, &QObject::destroyed, [diagnostic, consumerAlive] {
        diagnostic->logOutcome(QNetworkReply::UnknownNetworkError, 0, QStringLiteral("reply_destroyed_before_finished"),
                               consumerAlive(), QString(), QUrl(), QByteArray());
    });

    if (!loopback)
        trackReply(reply);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);

    auto sent = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::requestSent, reply, [sent] { *sent = true; });
    connect(reply, &QNetworkReply::uploadProgress, reply, [sent, reply](qint64 bytesSent, qint64 bytesTotal) {
        if (bytesSent > 0 || (bytesTotal == 0 && !reply->isFinished()))
            *sent = true;
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [sent, reply] {
        if (httpStatusOf(reply) > 0)
            *sent = true;
    });

    const QByteArray &method = request.method();
    const bool bodylessUnsafe =
        request.body.isEmpty() && method != "GET" && method != "PUT" && method != "HEAD" && method != "OPTIONS";

    QObject *receiver = context ? context : reply;
    connect(reply, &QNetworkReply::finished, receiver,
            [reply, url = request.url(), diagnostic, sent, bodylessUnsafe, callback = std::move(callback),
             freshManager]() mutable {
                if (tunnelActiveFlag.load() && !isLoopbackUrl(url))
                    NetworkSeams::flushSystemDnsCache();

                NetworkResult result;
                result.requestId = diagnostic->requestId;
                result.httpStatus = httpStatusOf(reply);
                result.requestSent = *sent || result.httpStatus > 0
                                     || reply->error() == QNetworkReply::ContentReSendError
                                     || reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
                if (bodylessUnsafe && reply->error() != QNetworkReply::NoError && !provesNotSent(reply->error()))
                    result.requestSent = true;
                if (reply->error() != QNetworkReply::NoError)
                    result.error = NetworkError::fromReply(reply);
                else
                    result.body = reply->readAll();
                if (callback)
                    callback(result);
            });
}

void NetworkHandler::send(const NetworkRequest &request, QObject *context,
                          std::function<void(const NetworkResult &)> callback)
{
    dispatch(request, context, std::move(callback), true);
}

NetworkResult NetworkHandler::sendBlocking(const NetworkRequest &request)
{
    QEventLoop loop;
    std::optional<NetworkResult> result;
    dispatch(
        request, &loop,
        [&result, &loop](const NetworkResult &r) {
            result = r;
            loop.quit();
        },
        false);
    if (!result)
        loop.exec();
    if (!result)
        throw NetworkError(QNetworkReply::OperationCanceledError, QUMO_REPORTED_TEXT("Request interrupted"), 0);
    if (result->error)
        throw NetworkError(*result->error);
    return *result;
}

void NetworkHandler::setTunnelActive(bool active)
{
    if (tunnelActiveFlag.exchange(active) == active)
        return;
    NetworkSeams::clearApplicationDnsCache();
    instance().abortTrackedReplies();
}

bool NetworkHandler::tunnelActive()
{
    return tunnelActiveFlag.load();
}

void NetworkHandler::startRouteRecovery(int durationMs)
{
    if (durationMs < 1) {
        routeRecoveryDeadline.store(0);
        instance().clearManagerCaches();
        return;
    }
    NetworkSeams::clearApplicationDnsCache();
    instance().clearManagerCaches();
    NetworkSeams::flushSystemDnsCache();
    const qint64 target = NetworkSeams::currentMSecsSinceEpoch() + durationMs;
    qint64 current = routeRecoveryDeadline.load();
    while (current < target && !routeRecoveryDeadline.compare_exchange_weak(current, target)) {
    }
}

bool NetworkHandler::routeRecoveryActive()
{
    qint64 deadline = routeRecoveryDeadline.load();
    const qint64 now = NetworkSeams::currentMSecsSinceEpoch();
    for (;;) {
        if (deadline <= 0)
            return false;
        if (now < deadline)
            return true;
        if (routeRecoveryDeadline.compare_exchange_weak(deadline, 0))
            return false;
    }
}

void NetworkHandler::resetConnections()
{
    NetworkSeams::clearApplicationDnsCache();
    instance().clearManagerCaches();
}

void NetworkHandler::clearManagerCaches()
{
    if (!manager)
        return;
    manager->clearAccessCache();
    manager->clearConnectionCache();
}

void NetworkHandler::trackReply(QNetworkReply *reply)
{
    trackedReplies.removeIf([](const QPointer<QNetworkReply> &r) { return r.isNull() || r->isFinished(); });
    trackedReplies.append(reply);
}

void NetworkHandler::abortTrackedReplies()
{
    const QList<QPointer<QNetworkReply>> replies = std::exchange(trackedReplies, {});
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply.isNull())
            continue;
        QNetworkReply *r = reply.data();
        QMetaObject::invokeMethod(
            r,
            [r] {
                if (r->isFinished())
                    return;
                r->setProperty(terminationProperty, QStringLiteral("route_changed"));
                r->abort();
            },
            Qt::QueuedConnection);
    }
}
