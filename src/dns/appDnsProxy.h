#pragma once

#include "dns/dnsResolverConfig.h"

#include <QObject>
#include <QString>

#include <functional>

class DnsResolver;
class QNetworkAccessManager;
class QTcpServer;

// The DNS front: a SOCKS5 server on a loopback port that the system chooses, through which
// Qt networking reaches hosts whose names the client's own resolver resolves. Only holders
// of the per-run user name and password may use it.
class AppDnsProxy : public QObject
{
    Q_OBJECT

public:
    explicit AppDnsProxy(const DnsResolverConfig &config, QObject *parent = nullptr);
    ~AppDnsProxy() override;

    // Starts listening on 127.0.0.1 on a port of the system's choice.
    bool listen();
    bool isListening() const;
    quint16 port() const;
    QString errorString() const;
    QString userName() const { return m_userName; }
    QString password() const { return m_password; }
    DnsResolver *resolver() const { return m_resolver; }

    // Creates the process-wide front once (a child of the application object, resolving with
    // the default configuration) and starts it; true when it listens.
    static bool initializeApplicationProxy();
    // The process-wide front, or null before initializeApplicationProxy().
    static AppDnsProxy *applicationProxy();
    // Points `manager` at the process-wide front; no proxy when that is not listening.
    // Safe to call from any thread.
    static void configureApplicationManager(QNetworkAccessManager *manager);
    static std::function<void(QNetworkAccessManager *)> applicationManagerConfigurer();
    // Forgets every answer the process-wide front's resolver has cached.
    static void clearApplicationDnsCache();

private:
    void acceptClients();

    DnsResolver *m_resolver;
    QTcpServer *m_server;
    QString m_userName;
    QString m_password;
};
