#include "devPanelServer.h"

#include <QUrlQuery>

#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QPointer>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

QByteArray serialise(const Scenario::Response &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            out += name + ": " + value + "\r\n";
    }
    const qint64 length = response.contentLength >= 0 ? response.contentLength : response.body.size();
    out += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n" + response.body;
    return out;
}

} // namespace

DevPanelServer::DevPanelServer(const Scenario &scenario, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_scenario(scenario)
{
}

bool DevPanelServer::setupTls(const QString &certificatePath, const QString &keyPath, QString *error)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificatePath, QSsl::Pem);
    QFile keyFile(keyPath);
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot load the certificate %1 or the key %2").arg(certificatePath, keyPath);
        return false;
    }
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) {
        *error = QStringLiteral("%1 holds no RSA key").arg(keyPath);
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    sslSetup(configuration);
    return true;
}

bool DevPanelServer::setRequestLog(const QString &path, QString *error)
{
    if (path.isEmpty())
        return true;
    m_logFile.setFileName(path);
    if (!m_logFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, m_logFile.errorString());
        return false;
    }
    return true;
}

quint16 DevPanelServer::start(const QHostAddress &address, quint16 port)
{
    const quint16 bound = listen(address, port);
    if (bound != 0) {
        m_host = address.toString() + QLatin1Char(':') + QString::number(bound);
        m_scenario.setHost(m_host);
    }
    return bound;
}

QString DevPanelServer::requestHeader(const QJsonObject &entry, const QString &name)
{
    const QJsonObject headers = entry.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    }
    return QString();
}

void DevPanelServer::record(const QHttpServerRequest &request)
{
    QJsonObject headers;
    for (const auto &[name, value] : request.headers())
        headers.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    QJsonObject entry{
        {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("method"), QString::fromLatin1(methodName(request.method()))},
        {QStringLiteral("path"), request.url().path()},
        {QStringLiteral("query"), request.url().query(QUrl::FullyEncoded)},
        {QStringLiteral("headers"), headers},
    };
    // Binary bodies (log archives) would not survive as text.
    const QByteArray body = request.body();
    const QString text = QString::fromUtf8(body);
    if (text.toUtf8() == body)
        entry.insert(QStringLiteral("body"), text);
    else
        entry.insert(QStringLiteral("bodyBase64"), QString::fromLatin1(body.toBase64()));
    m_requests.append(entry);
    if (m_logFile.isOpen()) {
        m_logFile.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
        m_logFile.flush();
    }
    emit requestLogged(entry);
}

bool DevPanelServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    record(request);
    const Scenario::Response response = m_scenario.respond(methodName(request.method()), request.url().path(),
                                                            QUrlQuery(request.url()), request.body());
    const bool close = request.value("connection").compare("close", Qt::CaseInsensitive) == 0;
    QPointer<QTcpSocket> guarded(socket);
    auto finish = [guarded, response, close] {
        if (!guarded)
            return;
        if (response.drop) {
            guarded->abort();
            return;
        }
        guarded->write(serialise(response));
        if (close || response.contentLength >= 0)
            guarded->disconnectFromHost();
    };
    // Never close or answer inside the server's own read handler.
    QTimer::singleShot(response.delayMs, socket, finish);
    return true;
}

void DevPanelServer::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
}
