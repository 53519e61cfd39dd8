#include "network/networkError.h"

#include "api/backendText.h"
#include "network/reportedText.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimeZone>

#include <limits>

namespace {

constexpr qsizetype maxMessageLength = API::backendTextLimit;
constexpr int maxHeaderLength = 128;
constexpr qint64 maxBodyToInspect = 65536;

QString sanitizeHeaderValue(const QByteArray &value)
{
    const QString text = QString::fromLatin1(value.left(maxHeaderLength + 1)).simplified();
    return text.size() > maxHeaderLength ? API::cutText(text, maxHeaderLength) : text;
}

// RFC 1123 dates only ("Sun, 06 Nov 1994 08:49:37 GMT"), always read as UTC. Parsed by hand
// rather than through QLocale so the local time zone (and its DST gaps) never matters.
QDateTime parseHttpDate(const QByteArray &value)
{
    if (value.size() > maxHeaderLength)
        return {};
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d{2}) "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (\\d{4}) "
        "(\\d{2}):(\\d{2}):(\\d{2}) GMT$"));
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(value.trimmed()));
    if (!m.hasMatch())
        return {};
    static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date(m.captured(3).toInt(), int(months.indexOf(m.captured(2))) + 1, m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, QTimeZone::utc());
}

int parseRetryAfter(const QByteArray &rawValue, const QByteArray &rawDate)
{
    constexpr int maxSeconds = std::numeric_limits<int>::max();
    const QByteArray value = rawValue.trimmed();
    if (value.isEmpty() || value.size() > maxHeaderLength)
        return 0;

    bool allDigits = true;
    qint64 seconds = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            allDigits = false;
            break;
        }
        seconds = std::min<qint64>(seconds * 10 + (c - '0'), maxSeconds);
    }
    if (allDigits)
        return int(seconds);

    const QDateTime retryAt = parseHttpDate(value);
    if (!retryAt.isValid())
        return 0;
    QDateTime reference = parseHttpDate(rawDate);
    if (!reference.isValid())
        reference = QDateTime::currentDateTimeUtc();
    const qint64 diffMs = reference.msecsTo(retryAt);
    if (diffMs <= 0)
        return 0;
    if (diffMs > qint64(maxSeconds) * 1000)
        return maxSeconds;
    return int((diffMs + 999) / 1000);
}

} // namespace

NetworkError::NetworkError(int qtErrorCode, const QString &message, int httpStatus)
    : m_qtErrorCode(qtErrorCode)
    , m_httpStatus(httpStatus)
    , m_message(API::cutText(message, maxMessageLength).toStdString())
    , m_userText(API::cutText(message, maxMessageLength))
{
    m_diagnostics.insert(QStringLiteral("messageTruncated"), message.size() > maxMessageLength);
}

NetworkError::~NetworkError() = default;

NetworkError NetworkError::fromReply(QNetworkReply *reply)
{
    NetworkError e;
    e.m_qtErrorCode = int(reply->error());
    e.m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    e.m_retryAfterSeconds = parseRetryAfter(reply->rawHeader("Retry-After"), reply->rawHeader("Date"));
    e.m_terminationReason = reply->property("app.requestTerminationReason").toString();

    const qint64 bodyBytes = reply->bytesAvailable();
    QJsonObject &d = e.m_diagnostics;
    d.insert(QStringLiteral("responseBodyBytes"), std::max<qint64>(bodyBytes, 0));
    d.insert(QStringLiteral("responseContentType"), sanitizeHeaderValue(reply->rawHeader("Content-Type")));
    d.insert(QStringLiteral("responseBodyOmitted"), bodyBytes > 0);

    const QString requestId = reply->property("app.requestId").toString();
    if (!requestId.isEmpty())
        d.insert(QStringLiteral("requestId"), requestId);
    const QString serverRequestId = sanitizeHeaderValue(reply->rawHeader("X-Request-ID"));
    if (!serverRequestId.isEmpty())
        d.insert(QStringLiteral("serverRequestId"), serverRequestId);
    const QString cfRay = sanitizeHeaderValue(reply->rawHeader("CF-Ray"));
    if (!cfRay.isEmpty())
        d.insert(QStringLiteral("cfRay"), cfRay);

    // Qt's own text names the address and is English: it goes to the log, never to the user.
    QString message = reply->errorString();
    QString source = QStringLiteral("transport");
    QString summary;
    if (e.m_terminationReason == QLatin1String("response_too_large")) {
        // Not a cancellation or a time-out: the reply itself is refused, unread.
        e.m_qtErrorCode = QNetworkReply::UnknownContentError;
        message = QUMO_REPORTED_TEXT("Response too large");
        e.m_userText = message;
        summary = QStringLiteral("body_too_large");
    } else if (bodyBytes <= 0) {
        summary = QStringLiteral("empty_body");
    } else if (bodyBytes > maxBodyToInspect) {
        summary = QStringLiteral("body_too_large");
    } else {
        summary = QStringLiteral("body_unavailable");
        if (reply->isOpen() && reply->isReadable()) {
            const QJsonDocument doc = QJsonDocument::fromJson(reply->read(maxBodyToInspect));
            if (doc.isArray()) {
                summary = QStringLiteral("json_without_message");
            } else if (doc.isObject()) {
                summary = QStringLiteral("json_without_message");
                const QJsonObject obj = doc.object();
                const QJsonValue code = obj.value(QStringLiteral("code"));
                if (code.isDouble())
                    d.insert(QStringLiteral("backendCode"), code);
                const QString backendMessage = obj.value(QStringLiteral("msg")).toString().trimmed();
                if (!backendMessage.isEmpty()) {
                    message = backendMessage;
                    e.m_userText = API::cutText(backendMessage, maxMessageLength);
                    e.m_fromPanel = true;
                    source = QStringLiteral("backend_msg");
                    summary = QStringLiteral("json_message");
                }
            } else {
                summary = QStringLiteral("non_json");
            }
        }
    }

    if (message.isEmpty()) {
        message = e.m_httpStatus <= 0 ? QStringLiteral("Network request failed (Qt error %1)").arg(e.m_qtErrorCode)
                                      : QStringLiteral("HTTP %1 request failed").arg(e.m_httpStatus);
    }

    d.insert(QStringLiteral("bodySummaryReason"), summary);
    d.insert(QStringLiteral("errorMessageSource"), source);
    d.insert(QStringLiteral("messageTruncated"), message.size() > maxMessageLength);
    e.m_message = API::cutText(message, maxMessageLength).toStdString();
    return e;
}

QString NetworkError::message() const
{
    return QString::fromStdString(m_message);
}

bool NetworkError::isConnectionError() const
{
    return m_qtErrorCode == QNetworkReply::ConnectionRefusedError || m_qtErrorCode == QNetworkReply::RemoteHostClosedError
           || m_qtErrorCode == QNetworkReply::HostNotFoundError || m_qtErrorCode == QNetworkReply::UnknownNetworkError;
}

bool NetworkError::isTimeout() const
{
    return m_qtErrorCode == QNetworkReply::TimeoutError || m_qtErrorCode == QNetworkReply::OperationCanceledError;
}

bool NetworkError::isAuthError() const
{
    return m_httpStatus == 401 || m_httpStatus == 403;
}

bool NetworkError::isServerError() const
{
    return m_httpStatus >= 500 && m_httpStatus <= 599;
}

QString NetworkError::userMessage(const QString &fallback) const
{
    if (m_httpStatus == 429)
        return QUMO_REPORTED_TEXT("Too many requests");
    if (isAuthError())
        return QUMO_REPORTED_TEXT("Authentication expired, please log in again");
    if (isTimeout())
        return QUMO_REPORTED_TEXT("Connection timed out");
    if (isConnectionError())
        return QUMO_REPORTED_TEXT("Unable to connect to server");
    if (isServerError())
        return QUMO_REPORTED_TEXT("Server error, please try again later");
    return m_userText.isEmpty() ? fallback : m_userText;
}

QString NetworkError::panelMessageOr(const QString &fallback) const
{
    return m_fromPanel ? m_userText : userMessage(fallback);
}

QString NetworkError::userMessage() const
{
    return userMessage(requestFailedText());
}

QString NetworkError::requestFailedText()
{
    return QUMO_REPORTED_TEXT("Request failed");
}

QJsonObject NetworkError::toJson() const
{
    QJsonObject json = m_diagnostics;
    json.insert(QStringLiteral("httpStatus"), m_httpStatus);
    json.insert(QStringLiteral("qtErrorCode"), m_qtErrorCode);
    json.insert(QStringLiteral("termination"), m_terminationReason);
    json.insert(QStringLiteral("retryAfterSeconds"), m_retryAfterSeconds);
    json.insert(QStringLiteral("error"), message());
    return json;
}

const char *NetworkError::what() const noexcept
{
    return m_message.c_str();
}
