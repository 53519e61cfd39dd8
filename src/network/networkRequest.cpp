#include "network/networkRequest.h"

NetworkRequest::NetworkRequest(const QByteArray &method, const QUrl &url)
    : m_method(method)
    , m_url(url)
{
}

NetworkRequest NetworkRequest::get(const QUrl &url)
{
    return NetworkRequest("GET", url);
}

NetworkRequest NetworkRequest::post(const QUrl &url)
{
    return NetworkRequest("POST", url);
}

NetworkRequest NetworkRequest::put(const QUrl &url)
{
    return NetworkRequest("PUT", url);
}

NetworkRequest &NetworkRequest::setJsonBody(const QByteArray &bytes)
{
    body = bytes;
    contentType = "application/json";
    return *this;
}

NetworkRequest &NetworkRequest::setBody(const QByteArray &bytes, const QByteArray &type)
{
    body = bytes;
    contentType = type;
    return *this;
}

NetworkRequest &NetworkRequest::setTransferTimeout(int ms)
{
    transferTimeoutMs = ms;
    return *this;
}

NetworkRequest &NetworkRequest::setAttemptTimeout(int ms)
{
    attemptTimeoutMs = ms;
    return *this;
}

NetworkRequest &NetworkRequest::setManualRedirects(int flag)
{
    manualRedirects = flag;
    return *this;
}

NetworkRequest &NetworkRequest::setCredentialBody(bool credentials)
{
    credentialBody = credentials;
    return *this;
}

NetworkRequest &NetworkRequest::setMaxResponseBytes(qint64 bytes)
{
    maxResponseBytes = bytes;
    return *this;
}

NetworkRequest &NetworkRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    headers.insert(name, value);
    return *this;
}

NetworkRequest &NetworkRequest::setHeaders(std::initializer_list<std::pair<QByteArray, QByteArray>> pairs)
{
    for (const auto &[name, value] : pairs)
        setHeader(name, value);
    return *this;
}

NetworkRequest &NetworkRequest::setBearerToken(const QString &token)
{
    return setHeader("Authorization", "Bearer " + token.toUtf8());
}

NetworkRequest &NetworkRequest::setEndpoint(const QString &endpoint)
{
    const QUrl authority(QStringLiteral("//") + endpoint, QUrl::TolerantMode);
    m_url.setHost(authority.host(QUrl::FullyDecoded), QUrl::DecodedMode);
    if (authority.port() != -1)
        m_url.setPort(authority.port());
    return *this;
}
