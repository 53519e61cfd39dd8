#pragma once

#include <QJsonObject>
#include <QString>

#include <exception>
#include <string>

class QNetworkReply;

// A classified failure of one HTTP request. Carried inside a NetworkResult, thrown by the
// blocking sends. Callers ask the predicates and userMessage() instead of reading codes.
// message() is the whole story for the log (Qt's own text included); userMessage() is what a
// user may read: one of the client's reported texts, or the panel's own "msg".
class NetworkError : public std::exception
{
public:
    NetworkError(int qtErrorCode, const QString &message, int httpStatus);
    ~NetworkError() override;

    // Built from a reply that finished with an error; consumes at most 64 KiB of its unread body.
    static NetworkError fromReply(QNetworkReply *reply);

    int qtErrorCode() const { return m_qtErrorCode; }
    int httpStatus() const { return m_httpStatus; }
    int retryAfterSeconds() const { return m_retryAfterSeconds; }
    QString message() const;
    QString terminationReason() const { return m_terminationReason; }

    bool isConnectionError() const;
    bool isTimeout() const;
    bool isAuthError() const;
    bool isServerError() const;

    // The failure as the user reads it: a reported text for a class of failure (rate limit,
    // expired session, time-out, no connection, server error), else the panel's "msg" or the
    // client's own text, else `fallback` (a reported text the caller names the request by).
    QString userMessage(const QString &fallback) const;
    // With the client's text for any failed request as the fallback.
    QString userMessage() const;
    static QString requestFailedText();
    // The panel's "msg" whatever the class of the failure (for the flows that show the panel's
    // own words even with a server error), else userMessage(fallback).
    QString panelMessageOr(const QString &fallback) const;
    QJsonObject toJson() const;

    const char *what() const noexcept override;

private:
    NetworkError() = default;

    int m_qtErrorCode = 0;
    int m_httpStatus = 0;
    int m_retryAfterSeconds = 0;
    std::string m_message;
    QString m_userText;
    bool m_fromPanel = false;
    QString m_terminationReason;
    QJsonObject m_diagnostics;
};
