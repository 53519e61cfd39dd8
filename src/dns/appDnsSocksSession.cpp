#include "dns/appDnsSocksSession.h"

#include "dns/dnsResolver.h"

#include <QNetworkProxy>
#include <QTcpSocket>

namespace {

constexpr quint8 kVersion = 5;
constexpr quint8 kAuthVersion = 1;
constexpr quint8 kMethodUserPassword = 2;
constexpr quint8 kNoAcceptableMethod = 0xff;
constexpr quint8 kCommandConnect = 1;
constexpr quint8 kAddressIpv4 = 1;
constexpr quint8 kAddressDomain = 3;
constexpr quint8 kAddressIpv6 = 4;

// Reply codes (RFC 1928, 6).
constexpr quint8 kSucceeded = 0;
constexpr quint8 kGeneralFailure = 1;
constexpr quint8 kNetworkUnreachable = 3;
constexpr quint8 kHostUnreachable = 4;
constexpr quint8 kConnectionRefused = 5;
constexpr quint8 kTtlExpired = 6;
constexpr quint8 kCommandNotSupported = 7;
constexpr quint8 kAddressTypeNotSupported = 8;

// At most this much waits in a socket's write buffer before reading from the other side
// pauses; with the read buffers bounded too, a slow reader slows the sender through TCP.
constexpr qint64 kMaxPendingWrite = 256 * 1024;
constexpr qint64 kReadBufferSize = 64 * 1024;

QByteArray twoBytes(quint8 first, quint8 second)
{
    QByteArray bytes;
    bytes.append(char(first));
    bytes.append(char(second));
    return bytes;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

quint8 replyFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return kConnectionRefused;
    case QAbstractSocket::NetworkError: return kNetworkUnreachable;
    case QAbstractSocket::SocketTimeoutError: return kTtlExpired;
    default: return kHostUnreachable;
    }
}

} // namespace

AppDnsSocksSession::AppDnsSocksSession(QTcpSocket *client, DnsResolver *resolver, const QByteArray &userName,
                                       const QByteArray &password, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_resolver(resolver)
    , m_userName(userName)
    , m_password(password)
{
    client->setParent(this);
    client->setReadBufferSize(kReadBufferSize);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_state == State::Connecting) {
            m_lastConnectError = kTtlExpired;
            connectNext();
        } else {
            closeBoth();
        }
    });
    connect(client, &QTcpSocket::readyRead, this, &AppDnsSocksSession::readClient);
    connect(client, &QTcpSocket::disconnected, this, [this] {
        if (m_state == State::Relaying && m_upstream) {
            pump(m_client, m_upstream);
            m_upstream->disconnectFromHost();
        } else if (m_state != State::Relaying) {
            closeBoth();
        }
        maybeFinish();
    });
    m_timer.start(kHandshakeTimeoutMs);
    if (client->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &AppDnsSocksSession::readClient, Qt::QueuedConnection);
}

AppDnsSocksSession::~AppDnsSocksSession() = default;

void AppDnsSocksSession::readClient()
{
    if (!m_client)
        return;
    if (m_state == State::Relaying) {
        pump(m_client, m_upstream);
        return;
    }
    if (m_state == State::Closing) {
        m_client->readAll();
        return;
    }
    // The handshake is a few hundred bytes at most; a client sending more before its
    // request is answered is buffered until the relay starts, within the read buffer.
    m_buffer.append(m_client->read(kReadBufferSize - m_buffer.size()));
    bool progressed = true;
    while (progressed) {
        switch (m_state) {
        case State::Greeting: progressed = handleGreeting(); break;
        case State::Authentication: progressed = handleAuthentication(); break;
        case State::Request: progressed = handleRequest(); break;
        default: progressed = false; break;
        }
    }
}

bool AppDnsSocksSession::handleGreeting()
{
    if (m_buffer.size() < 2)
        return false;
    if (quint8(m_buffer[0]) != kVersion) {
        closeBoth();
        return false;
    }
    const int methods = quint8(m_buffer[1]);
    if (m_buffer.size() < 2 + methods)
        return false;
    const QByteArray offered = m_buffer.mid(2, methods);
    m_buffer.remove(0, 2 + methods);
    if (!offered.contains(char(kMethodUserPassword))) {
        // Only clients holding this run's credentials may use the front.
        m_client->write(twoBytes(kVersion, kNoAcceptableMethod));
        closeBoth();
        return false;
    }
    m_client->write(twoBytes(kVersion, kMethodUserPassword));
    m_state = State::Authentication;
    return true;
}

bool AppDnsSocksSession::handleAuthentication()
{
    if (m_buffer.size() < 2)
        return false;
    if (quint8(m_buffer[0]) != kAuthVersion) {
        closeBoth();
        return false;
    }
    const int userLength = quint8(m_buffer[1]);
    if (m_buffer.size() < 2 + userLength + 1)
        return false;
    const int passwordLength = quint8(m_buffer[2 + userLength]);
    if (m_buffer.size() < 3 + userLength + passwordLength)
        return false;
    const QByteArray user = m_buffer.mid(2, userLength);
    const QByteArray password = m_buffer.mid(3 + userLength, passwordLength);
    m_buffer.remove(0, 3 + userLength + passwordLength);
    const bool userOk = sameBytes(user, m_userName);
    const bool passwordOk = sameBytes(password, m_password);
    if (!userOk || !passwordOk) {
        m_client->write(twoBytes(kAuthVersion, 1));
        closeBoth();
        return false;
    }
    m_client->write(twoBytes(kAuthVersion, 0));
    m_state = State::Request;
    return true;
}

bool AppDnsSocksSession::handleRequest()
{
    if (m_buffer.size() < 4)
        return false;
    if (quint8(m_buffer[0]) != kVersion) {
        closeBoth();
        return false;
    }
    const quint8 command = quint8(m_buffer[1]);
    const quint8 addressType = quint8(m_buffer[3]);
    int addressLength = 0;
    int addressOffset = 4;
    switch (addressType) {
    case kAddressIpv4: addressLength = 4; break;
    case kAddressIpv6: addressLength = 16; break;
    case kAddressDomain:
        if (m_buffer.size() < 5)
            return false;
        addressLength = quint8(m_buffer[4]);
        addressOffset = 5;
        break;
    default:
        fail(kAddressTypeNotSupported);
        return false;
    }
    const int total = addressOffset + addressLength + 2;
    if (m_buffer.size() < total)
        return false;
    const QByteArray address = m_buffer.mid(addressOffset, addressLength);
    m_targetPort = quint16((quint8(m_buffer[total - 2]) << 8) | quint8(m_buffer[total - 1]));
    m_buffer.remove(0, total);
    if (command != kCommandConnect) {
        fail(kCommandNotSupported);
        return false;
    }

    if (addressType == kAddressIpv4) {
        const auto *b = reinterpret_cast<const quint8 *>(address.constData());
        resolved({QHostAddress(quint32((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))}, {});
    } else if (addressType == kAddressIpv6) {
        resolved({QHostAddress(reinterpret_cast<const quint8 *>(address.constData()))}, {});
    } else if (!m_resolver) {
        fail(kGeneralFailure);
    } else {
        m_state = State::Resolving;
        m_resolver->lookup(QString::fromLatin1(address), this, [this](const DnsLookupResult &result) {
            resolved(result.addresses, result.error);
        });
    }
    return false;
}

void AppDnsSocksSession::resolved(const QList<QHostAddress> &addresses, const QString &error)
{
    Q_UNUSED(error)
    if (addresses.isEmpty()) {
        fail(kHostUnreachable);
        return;
    }
    m_addresses = addresses;
    m_state = State::Connecting;
    m_lastConnectError = kHostUnreachable;
    connectNext();
}

void AppDnsSocksSession::connectNext()
{
    if (m_upstream) {
        m_upstream->disconnect(this);
        m_upstream->abort();
        m_upstream->deleteLater();
    }
    if (m_addresses.isEmpty()) {
        fail(m_lastConnectError);
        return;
    }
    const QHostAddress address = m_addresses.takeFirst();
    m_upstream = new QTcpSocket(this);
    // The front is the way out; an application or system proxy (possibly the VPN's own local
    // proxy) must not be put in front of it again.
    m_upstream->setProxy(QNetworkProxy::NoProxy);
    m_upstream->setReadBufferSize(kReadBufferSize);
    connect(m_upstream, &QTcpSocket::connected, this, &AppDnsSocksSession::upstreamConnected);
    connect(m_upstream, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_state != State::Connecting)
            return;
        m_lastConnectError = replyFor(error);
        // Deferred: the failing socket is still inside its own signal.
        QMetaObject::invokeMethod(this, &AppDnsSocksSession::connectNext, Qt::QueuedConnection);
    });
    m_timer.start(kConnectTimeoutMs);
    m_upstream->connectToHost(address, m_targetPort);
}

void AppDnsSocksSession::upstreamConnected()
{
    if (!m_client || !m_upstream) {
        closeBoth();
        return;
    }
    m_timer.stop();
    m_state = State::Relaying;
    reply(kSucceeded, m_upstream->localAddress(), m_upstream->localPort());

    QTcpSocket *client = m_client;
    QTcpSocket *upstream = m_upstream;
    connect(upstream, &QTcpSocket::readyRead, this, [this, client, upstream] { pump(upstream, client); });
    connect(client, &QTcpSocket::bytesWritten, this, [this, client, upstream] { pump(upstream, client); });
    connect(upstream, &QTcpSocket::bytesWritten, this, [this, client, upstream] { pump(client, upstream); });
    connect(upstream, &QTcpSocket::disconnected, this, [this, client, upstream] {
        pump(upstream, client);
        client->disconnectFromHost();
        maybeFinish();
    });
    connect(upstream, &QTcpSocket::errorOccurred, this, [this, client, upstream](QAbstractSocket::SocketError error) {
        // A normal close is handled on `disconnected`, after what is still buffered went out.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        pump(upstream, client);
        if (client->state() != QAbstractSocket::UnconnectedState)
            client->disconnectFromHost();
        maybeFinish();
    });

    // Bytes the client sent along with its request go first.
    if (!m_buffer.isEmpty()) {
        upstream->write(m_buffer);
        m_buffer.clear();
    }
    pump(client, upstream);
    if (client->state() == QAbstractSocket::UnconnectedState)
        upstream->disconnectFromHost();
}

void AppDnsSocksSession::pump(QTcpSocket *from, QTcpSocket *to)
{
    if (!from || !to)
        return;
    if (to->state() == QAbstractSocket::UnconnectedState) {
        from->readAll(); // nobody is left to take it
        return;
    }
    // On the way out (the source closed) everything left is passed on, without the limit.
    const bool draining = from->state() != QAbstractSocket::ConnectedState;
    while (from->bytesAvailable() > 0) {
        const qint64 room = draining ? from->bytesAvailable() : kMaxPendingWrite - to->bytesToWrite();
        if (room <= 0)
            break;
        const QByteArray chunk = from->read(qMin(room, kReadBufferSize));
        if (chunk.isEmpty())
            break;
        to->write(chunk);
    }
}

void AppDnsSocksSession::reply(quint8 code, const QHostAddress &address, quint16 port)
{
    if (!m_client)
        return;
    QByteArray message;
    message.append(char(kVersion));
    message.append(char(code));
    message.append(char(0));
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        message.append(char(kAddressIpv6));
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        message.append(reinterpret_cast<const char *>(bytes.c), 16);
    } else {
        const quint32 ipv4 = address.toIPv4Address();
        message.append(char(kAddressIpv4));
        for (int shift = 24; shift >= 0; shift -= 8)
            message.append(char((ipv4 >> shift) & 0xff));
    }
    message.append(char(port >> 8));
    message.append(char(port & 0xff));
    m_client->write(message);
}

void AppDnsSocksSession::fail(quint8 code)
{
    reply(code);
    closeBoth();
}

void AppDnsSocksSession::closeBoth()
{
    m_state = State::Closing;
    m_timer.stop();
    if (m_upstream) {
        m_upstream->disconnect(this);
        m_upstream->abort();
    }
    // A graceful close, so that a reply just written still reaches the client.
    if (m_client && m_client->state() != QAbstractSocket::UnconnectedState)
        m_client->disconnectFromHost();
    maybeFinish();
}

void AppDnsSocksSession::maybeFinish()
{
    const bool clientDone = !m_client || m_client->state() == QAbstractSocket::UnconnectedState;
    const bool upstreamDone = !m_upstream || m_upstream->state() == QAbstractSocket::UnconnectedState;
    if (clientDone && upstreamDone)
        deleteLater();
}
