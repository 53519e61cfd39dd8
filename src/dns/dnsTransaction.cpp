#include "dns/dnsTransaction.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {

quint16 randomId()
{
    return quint16(QRandomGenerator::system()->bounded(0x10000));
}

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

} // namespace

DnsTransaction::DnsTransaction(const QByteArray &name, quint16 type, const DnsResolverConfig &config,
                               QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_type(type)
    , m_config(config)
{
    m_attemptTimer.setSingleShot(true);
    connect(&m_attemptTimer, &QTimer::timeout, this, [this] {
        nextServer(m_deadline.hasExpired() ? QStringLiteral("timed out") : QStringLiteral("no answer in time"));
    });
}

DnsTransaction::~DnsTransaction()
{
    dropSockets();
}

void DnsTransaction::start()
{
    m_deadline = QDeadlineTimer(qMax(1, m_config.lookupTimeoutMs));
    if (m_config.servers.isEmpty()) {
        // Delivered later so that callers see the same order of events as for a real lookup.
        QMetaObject::invokeMethod(this, [this] { finish(QStringLiteral("no DNS server configured")); },
                                  Qt::QueuedConnection);
        return;
    }
    tryServer(0);
}

int DnsTransaction::attemptBudgetMs() const
{
    return int(qMin<qint64>(qMax(1, m_config.attemptTimeoutMs), m_deadline.remainingTime()));
}

void DnsTransaction::dropSockets()
{
    if (m_udp) {
        m_udp->disconnect(this);
        m_udp->abort();
        m_udp->deleteLater();
    }
    if (m_tcp) {
        m_tcp->disconnect(this);
        m_tcp->abort();
        m_tcp->deleteLater();
    }
    m_tcpBuffer.clear();
}

void DnsTransaction::tryServer(int index)
{
    dropSockets();
    m_serverIndex = index;
    if (index >= m_config.servers.size()) {
        finish(m_error.isEmpty() ? QStringLiteral("no DNS server answered") : m_error);
        return;
    }
    if (m_deadline.hasExpired()) {
        finish(QStringLiteral("timed out"));
        return;
    }

    const DnsServer &server = m_config.servers.at(index);
    m_attemptActive = true;
    m_id = randomId();
    m_udp = new QUdpSocket(this);
    // Questions go straight to the server, never through an application or system proxy.
    m_udp->setProxy(QNetworkProxy::NoProxy);
    const bool bound = m_udp->bind(server.address.protocol() == QAbstractSocket::IPv6Protocol
                                       ? QHostAddress(QHostAddress::AnyIPv6)
                                       : QHostAddress(QHostAddress::AnyIPv4),
                                   0);
    connect(m_udp, &QUdpSocket::readyRead, this, &DnsTransaction::readUdp);
    // On loopback a closed port is reported at once (ICMP port unreachable).
    connect(m_udp, &QUdpSocket::errorOccurred, this, [this] {
        if (m_udp)
            nextServer(m_udp->errorString());
    });
    const QByteArray query = DnsMessage::buildQuery(m_id, m_name, m_type);
    if (!bound || m_udp->writeDatagram(query, server.address, server.port) != query.size()) {
        // Typically no route for this address family; try the next server at once.
        nextServer(m_udp->errorString());
        return;
    }
    m_attemptTimer.start(attemptBudgetMs());
}

void DnsTransaction::readUdp()
{
    if (!m_udp)
        return;
    const DnsServer &server = m_config.servers.at(m_serverIndex);
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const qint64 size = m_udp->pendingDatagramSize();
        const QNetworkDatagram datagram = m_udp->receiveDatagram(qMax<qint64>(size, 0));
        // Only the asked server's reply counts; an oversized one was not asked for.
        if (size > DnsMessage::kMaxUdpSize || !sameAddress(datagram.senderAddress(), server.address)
            || datagram.senderPort() != server.port)
            continue;
        const auto response = DnsMessage::parseResponse(datagram.data(), m_id, m_name, m_type);
        if (!response)
            continue;
        if (response->truncated) {
            startTcp();
            return;
        }
        accept(*response);
        return;
    }
}

void DnsTransaction::startTcp()
{
    if (m_udp) {
        m_udp->disconnect(this);
        m_udp->abort();
        m_udp->deleteLater();
    }
    const DnsServer &server = m_config.servers.at(m_serverIndex);
    m_id = randomId();
    m_tcpBuffer.clear();
    m_tcp = new QTcpSocket(this);
    m_tcp->setProxy(QNetworkProxy::NoProxy);
    connect(m_tcp, &QTcpSocket::connected, this, [this] {
        const QByteArray query = DnsMessage::buildQuery(m_id, m_name, m_type);
        QByteArray framed;
        framed.append(char(query.size() >> 8));
        framed.append(char(query.size() & 0xff));
        framed.append(query);
        m_tcp->write(framed);
    });
    connect(m_tcp, &QTcpSocket::readyRead, this, &DnsTransaction::readTcp);
    connect(m_tcp, &QTcpSocket::errorOccurred, this, [this] {
        if (m_tcp)
            nextServer(m_tcp->errorString());
    });
    m_attemptTimer.start(attemptBudgetMs());
    m_tcp->connectToHost(server.address, server.port);
}

void DnsTransaction::readTcp()
{
    if (!m_tcp)
        return;
    m_tcpBuffer.append(m_tcp->readAll());
    if (m_tcpBuffer.size() < 2)
        return;
    const int length = (quint8(m_tcpBuffer[0]) << 8) | quint8(m_tcpBuffer[1]);
    if (m_tcpBuffer.size() < 2 + length)
        return;
    const auto response = DnsMessage::parseResponse(m_tcpBuffer.mid(2, length), m_id, m_name, m_type);
    if (!response || response->truncated) {
        nextServer(QStringLiteral("invalid answer over TCP"));
        return;
    }
    accept(*response);
}

void DnsTransaction::accept(const DnsMessage::Response &response)
{
    if (response.rcode == DnsMessage::Rcode::ServerFailure) {
        nextServer(QStringLiteral("server failure"));
        return;
    }
    m_answered = true;
    m_response = response;
    finish({});
}

void DnsTransaction::nextServer(const QString &reason)
{
    if (m_done || !m_attemptActive)
        return;
    m_attemptActive = false;
    m_attemptTimer.stop();
    m_error = reason;
    // Defer: this may run inside a socket's signal, and the socket is dropped next.
    const int next = m_serverIndex + 1;
    dropSockets();
    QMetaObject::invokeMethod(this, [this, next] {
        if (!m_done)
            tryServer(next);
    }, Qt::QueuedConnection);
}

void DnsTransaction::finish(const QString &error)
{
    if (m_done)
        return;
    m_done = true;
    m_attemptTimer.stop();
    dropSockets();
    if (!m_answered)
        m_error = error;
    emit finished();
}
