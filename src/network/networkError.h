#pragma once

#include <QJsonObject>
#include <QString>

#include <exception>
#include <string>

class QNetworkReply;

// A classified failure of one HTTP request. Carried inside a NetworkResult, thrown by the
// blocking sends. Callers ask the predicates and userMessage() instead of reading codes.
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

    QString userMessage() const;
    QJsonObject toJson() const;

    const char *what() const noexcept override;

private:
    NetworkError() = default;

    int m_qtErrorCode = 0;
    int m_httpStatus = 0;
    int m_retryAfterSeconds = 0;
    std::string m_message;
    QString m_terminationReason;
    QJsonObject m_diagnostics;
};
