#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <initializer_list>
#include <utility>

// What to send: one HTTP request as a plain value. Built with the factories and chained setters.
class NetworkRequest
{
public:
    NetworkRequest(const QByteArray &method, const QUrl &url);

    static NetworkRequest get(const QUrl &url);
    static NetworkRequest post(const QUrl &url);
    static NetworkRequest put(const QUrl &url);

    NetworkRequest &setJsonBody(const QByteArray &body);
    NetworkRequest &setBody(const QByteArray &body, const QByteArray &contentType);
    NetworkRequest &setTransferTimeout(int ms);
    NetworkRequest &setAttemptTimeout(int ms);
    NetworkRequest &setManualRedirects(int flag);
    // The body holds credentials (a password, a verification code): like an Authorization
    // header, it never follows a redirect to another origin.
    NetworkRequest &setCredentialBody(bool credentials = true);
    // The most bytes of the reply's body that are read; past it the request fails.
    NetworkRequest &setMaxResponseBytes(qint64 bytes);
    NetworkRequest &setHeader(const QByteArray &name, const QByteArray &value);
    NetworkRequest &setHeaders(std::initializer_list<std::pair<QByteArray, QByteArray>> pairs);
    NetworkRequest &setBearerToken(const QString &token);
    // Re-targets the URL to "host" or "host:port"; without a port the URL keeps its own.
    NetworkRequest &setEndpoint(const QString &endpoint);

    const QByteArray &method() const { return m_method; }
    const QUrl &url() const { return m_url; }

    QByteArray body;
    QByteArray contentType;
    QMap<QByteArray, QByteArray> headers;
    int transferTimeoutMs = 15000;
    int attemptTimeoutMs = 0;
    int manualRedirects = 0;
    bool credentialBody = false;
    // Far above any reply of the panel, the configuration hosts or a subscription.
    static constexpr qint64 defaultMaxResponseBytes = 8 * 1024 * 1024;
    qint64 maxResponseBytes = defaultMaxResponseBytes;

private:
    QByteArray m_method;
    QUrl m_url;
};
