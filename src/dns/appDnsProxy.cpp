#include "dns/appDnsProxy.h"

#include "dns/appDnsSocksSession.h"
#include "dns/dnsResolver.h"
#include "logger/logger.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace {

struct FrontEndpoint
{
    quint16 port = 0;
    QString userName;
    QString password;
};

// What a manager needs to reach the process-wide front. Kept apart from the front object so
// that managers can be configured from other threads (the QML engine creates some there).
QMutex &endpointMutex()
{
    static QMutex mutex;
    return mutex;
}

std::optional<FrontEndpoint> &applicationEndpoint()
{
    static std::optional<FrontEndpoint> endpoint;
    return endpoint;
}

QPointer<AppDnsProxy> &applicationFront()
{
    static QPointer<AppDnsProxy> front;
    return front;
}

QString randomToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

bool needsNoResolving(QString host)
{
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return true;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    QHostAddress literal;
    return literal.setAddress(host);
}

class FrontProxyFactory : public QNetworkProxyFactory
{
public:
    explicit FrontProxyFactory(FrontEndpoint endpoint)
        : m_proxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), endpoint.port, endpoint.userName,
                  endpoint.password)
    {
        m_proxy.setCapabilities(QNetworkProxy::TunnelingCapability | QNetworkProxy::HostNameLookupCapability);
    }

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (needsNoResolving(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return {m_proxy};
    }

private:
    QNetworkProxy m_proxy;
};

void configureWith(QNetworkAccessManager *manager, const std::optional<FrontEndpoint> &endpoint)
{
    if (!manager)
        return;
    if (endpoint)
        manager->setProxyFactory(new FrontProxyFactory(*endpoint));
    else
        manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

} // namespace

AppDnsProxy::AppDnsProxy(const DnsResolverConfig &config, QObject *parent)
    : QObject(parent)
    , m_resolver(new DnsResolver(config, this))
    , m_server(new QTcpServer(this))
    , m_userName(randomToken())
    , m_password(randomToken())
{
    m_server->setProxy(QNetworkProxy::NoProxy);
    connect(m_server, &QTcpServer::newConnection, this, &AppDnsProxy::acceptClients);
}

AppDnsProxy::~AppDnsProxy()
{
    if (applicationFront() == this) {
        QMutexLocker locker(&endpointMutex());
        applicationEndpoint().reset();
    }
}

bool AppDnsProxy::listen()
{
    if (m_server->isListening())
        return true;
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool AppDnsProxy::isListening() const
{
    return m_server->isListening();
}

quint16 AppDnsProxy::port() const
{
    return m_server->serverPort();
}

QString AppDnsProxy::errorString() const
{
    return m_server->errorString();
}

void AppDnsProxy::acceptClients()
{
    const QByteArray user = m_userName.toLatin1();
    const QByteArray password = m_password.toLatin1();
    while (QTcpSocket *client = m_server->nextPendingConnection())
        new AppDnsSocksSession(client, m_resolver, user, password, this);
}

bool AppDnsProxy::initializeApplicationProxy()
{
    QPointer<AppDnsProxy> &front = applicationFront();
    if (front)
        return front->isListening();
    front = new AppDnsProxy(DnsResolverConfig::fromEnvironment(), QCoreApplication::instance());
    if (!front->listen()) {
        Logger() << "[Network][DNS]: local transport unavailable; using system resolver:" << front->errorString();
        return false;
    }
    {
        QMutexLocker locker(&endpointMutex());
        applicationEndpoint() = FrontEndpoint{front->port(), front->userName(), front->password()};
    }
    Logger() << "[Network][DNS]: app resolver initialized (primary/secondary IPv4 and IPv6)";
    return true;
}

AppDnsProxy *AppDnsProxy::applicationProxy()
{
    return applicationFront();
}

void AppDnsProxy::configureApplicationManager(QNetworkAccessManager *manager)
{
    std::optional<FrontEndpoint> endpoint;
    {
        QMutexLocker locker(&endpointMutex());
        endpoint = applicationEndpoint();
    }
    configureWith(manager, endpoint);
}

std::function<void(QNetworkAccessManager *)> AppDnsProxy::applicationManagerConfigurer()
{
    return &AppDnsProxy::configureApplicationManager;
}

void AppDnsProxy::clearApplicationDnsCache()
{
    if (AppDnsProxy *front = applicationFront())
        front->resolver()->clearCache();
}
