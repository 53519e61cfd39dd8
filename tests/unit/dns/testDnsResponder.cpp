#include "testDnsResponder.h"

#include "testDnsAnswerBuilder.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace {

struct Question
{
    quint16 id = 0;
    QByteArray name; // lower case, dotted
    QByteArray wire; // the question section as sent
    quint16 type = 0;
};

bool readQuestion(const QByteArray &query, Question &question)
{
    if (query.size() < 12)
        return false;
    question.id = quint16((quint8(query[0]) << 8) | quint8(query[1]));
    int offset = 12;
    while (offset < query.size() && query[offset] != 0) {
        const int length = quint8(query[offset]);
        if (!question.name.isEmpty())
            question.name.append('.');
        question.name.append(query.mid(offset + 1, length).toLower());
        offset += 1 + length;
    }
    if (offset + 5 > query.size())
        return false;
    question.type = quint16((quint8(query[offset + 1]) << 8) | quint8(query[offset + 2]));
    question.wire = query.mid(12, offset + 5 - 12);
    return true;
}

QByteArray buildAnswer(quint16 id, quint16 flags, const QByteArray &questionWire, const QList<QHostAddress> &addresses,
                       quint32 ttl)
{
    TestDnsAnswerBuilder builder(id, flags, questionWire);
    for (const QHostAddress &address : addresses)
        builder.address(address, ttl);
    return builder.finish();
}

} // namespace

TestDnsResponder::TestDnsResponder(QObject *parent)
    : QObject(parent)
{
    connect(&m_udp, &QUdpSocket::readyRead, this, &TestDnsResponder::readUdp);
    connect(&m_tcp, &QTcpServer::newConnection, this, &TestDnsResponder::acceptTcp);
}

bool TestDnsResponder::start()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!m_udp.bind(QHostAddress::LocalHost, 0))
            return false;
        if (m_tcp.listen(QHostAddress::LocalHost, m_udp.localPort()))
            return true;
        m_udp.close();
    }
    return false;
}

void TestDnsResponder::setRecords(const QString &name, const QList<QHostAddress> &addresses)
{
    m_records.insert(name.toLower().toLatin1(), addresses);
}

QByteArray TestDnsResponder::answer(const QByteArray &query, bool overUdp) const
{
    Question question;
    if (!readQuestion(query, question))
        return {};
    if (m_mode == Mode::ServerFailure)
        return buildAnswer(question.id, 0x8182, question.wire, {}, 0);
    if (m_mode == Mode::TruncateUdp && overUdp)
        return buildAnswer(question.id, 0x8380, question.wire, {}, 0);
    const auto it = m_records.constFind(question.name);
    if (it == m_records.constEnd())
        return buildAnswer(question.id, 0x8183, question.wire, {}, 0);
    QList<QHostAddress> matching;
    for (const QHostAddress &address : *it) {
        const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
        if ((question.type == 1 && v4) || (question.type == 28 && !v4))
            matching.append(address);
    }
    return buildAnswer(question.id, 0x8180, question.wire, matching, m_ttl);
}

void TestDnsResponder::readUdp()
{
    while (m_udp.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp.receiveDatagram();
        ++m_udpQueries;
        if (m_mode == Mode::Silent)
            continue;
        const QByteArray query = datagram.data();
        Question question;
        if (!readQuestion(query, question))
            continue;
        const QHostAddress to = datagram.senderAddress();
        const quint16 port = quint16(datagram.senderPort());
        const QList<QHostAddress> bogus{question.type == 1 ? bogusAddress() : QHostAddress(QStringLiteral("fd00::66"))};
        switch (m_mode) {
        case Mode::GarbageFirst: {
            QByteArray garbage(64, Qt::Uninitialized);
            for (char &byte : garbage)
                byte = char(QRandomGenerator::global()->bounded(256));
            m_udp.writeDatagram(garbage, to, port);
            break;
        }
        case Mode::WrongIdFirst:
            m_udp.writeDatagram(buildAnswer(quint16(question.id ^ 0x5a5a), 0x8180, question.wire, bogus, 300),
                                to, port);
            break;
        case Mode::OversizedFirst:
            m_udp.writeDatagram(buildAnswer(question.id, 0x8180, question.wire,
                                            QList<QHostAddress>(40, bogus.first()), 300),
                                to, port);
            break;
        case Mode::WrongQuestionFirst: {
            QByteArray otherQuestion = question.wire;
            otherQuestion[1] = char(otherQuestion[1] ^ 0x01); // first letter of the name changes
            m_udp.writeDatagram(buildAnswer(question.id, 0x8180, otherQuestion, bogus, 300), to, port);
            break;
        }
        default:
            break;
        }
        const QByteArray reply = answer(query, true);
        if (!reply.isEmpty()) {
            m_udp.writeDatagram(reply, to, port);
            emit answered();
        }
    }
}

void TestDnsResponder::acceptTcp()
{
    while (QTcpSocket *socket = m_tcp.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
            while (buffer.size() >= 2) {
                const int length = (quint8(buffer[0]) << 8) | quint8(buffer[1]);
                if (buffer.size() < 2 + length)
                    break;
                const QByteArray query = buffer.mid(2, length);
                buffer.remove(0, 2 + length);
                ++m_tcpQueries;
                if (m_mode == Mode::Silent)
                    continue;
                const QByteArray reply = answer(query, false);
                QByteArray framed;
                TestDnsAnswerBuilder::append16(framed, quint16(reply.size()));
                socket->write(framed + reply);
            }
            socket->setProperty("buffer", buffer);
        });
    }
}
