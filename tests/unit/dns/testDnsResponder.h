#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUdpSocket>

// A small authoritative DNS server on 127.0.0.1 (UDP and TCP on one port) whose answers a
// test controls, including broken ones.
class TestDnsResponder : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        Answer,         // answer from the records
        TruncateUdp,    // UDP answers carry only the TC bit; TCP answers in full
        Silent,         // never answer
        ServerFailure,  // SERVFAIL
        GarbageFirst,   // random bytes first, then the right answer
        WrongIdFirst,   // an answer with a bogus address and another id first
        OversizedFirst, // a bogus answer above 512 bytes first
        WrongQuestionFirst, // a bogus answer to another name first
    };

    // The address the broken answers carry; it must never be accepted.
    static QHostAddress bogusAddress() { return QHostAddress(QStringLiteral("10.66.66.66")); }

    explicit TestDnsResponder(QObject *parent = nullptr);

    bool start();
    quint16 port() const { return m_udp.localPort(); }
    QString serverSpec() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    void setMode(Mode mode) { m_mode = mode; }
    void setTtl(quint32 ttl) { m_ttl = ttl; }
    void setRecords(const QString &name, const QList<QHostAddress> &addresses);

    int udpQueries() const { return m_udpQueries; }
    int tcpQueries() const { return m_tcpQueries; }

signals:
    // After each UDP reply has been sent.
    void answered();

private:
    void readUdp();
    void acceptTcp();
    QByteArray answer(const QByteArray &query, bool overUdp) const;

    QUdpSocket m_udp;
    QTcpServer m_tcp;
    Mode m_mode = Mode::Answer;
    quint32 m_ttl = 300;
    QHash<QByteArray, QList<QHostAddress>> m_records;
    int m_udpQueries = 0;
    int m_tcpQueries = 0;
};
