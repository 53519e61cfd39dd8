#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class DnsResolver;
class QTcpSocket;

// One client of the DNS front: the SOCKS5 handshake with user name and password
// (RFC 1928, RFC 1929), a CONNECT whose host name is resolved by the client's resolver,
// then a byte relay in both directions. Deletes itself when both sides are closed.
class AppDnsSocksSession : public QObject
{
    Q_OBJECT

public:
    AppDnsSocksSession(QTcpSocket *client, DnsResolver *resolver, const QByteArray &userName,
                       const QByteArray &password, QObject *parent = nullptr);
    ~AppDnsSocksSession() override;

    // How long a client may take from connecting to a complete request, and how long one
    // outbound connection attempt may take.
    static constexpr int kHandshakeTimeoutMs = 10000;
    static constexpr int kConnectTimeoutMs = 10000;

private:
    enum class State { Greeting, Authentication, Request, Resolving, Connecting, Relaying, Closing };

    void readClient();
    bool handleGreeting();
    bool handleAuthentication();
    bool handleRequest();
    void resolved(const QList<QHostAddress> &addresses, const QString &error);
    void connectNext();
    void upstreamConnected();
    void reply(quint8 code, const QHostAddress &address = {}, quint16 port = 0);
    void fail(quint8 code);
    void pump(QTcpSocket *from, QTcpSocket *to);
    void closeBoth();
    void maybeFinish();

    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_upstream;
    QPointer<DnsResolver> m_resolver;
    QByteArray m_userName;
    QByteArray m_password;
    QByteArray m_buffer;
    State m_state = State::Greeting;
    QTimer m_timer;
    QList<QHostAddress> m_addresses;
    quint16 m_targetPort = 0;
    quint8 m_lastConnectError = 0;
};
