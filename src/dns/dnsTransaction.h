#pragma once

#include "dns/dnsMessage.h"
#include "dns/dnsResolverConfig.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;
class QUdpSocket;

// One question (a name and a record type) asked of the configured servers in turn: over UDP,
// over TCP to the same server when the UDP answer is truncated, and on to the next server on
// silence, a socket error or a server failure. Emits finished() exactly once.
class DnsTransaction : public QObject
{
    Q_OBJECT

public:
    DnsTransaction(const QByteArray &name, quint16 type, const DnsResolverConfig &config,
                   QObject *parent = nullptr);
    ~DnsTransaction() override;

    void start();

    bool answered() const { return m_answered; }
    const DnsMessage::Response &response() const { return m_response; }
    QString errorString() const { return m_error; }

signals:
    void finished();

private:
    void tryServer(int index);
    void startTcp();
    void readUdp();
    void readTcp();
    void nextServer(const QString &reason);
    void accept(const DnsMessage::Response &response);
    void finish(const QString &error);
    void dropSockets();
    int attemptBudgetMs() const;

    QByteArray m_name;
    quint16 m_type;
    DnsResolverConfig m_config;
    QDeadlineTimer m_deadline;
    QTimer m_attemptTimer;
    int m_serverIndex = -1;
    quint16 m_id = 0;
    QPointer<QUdpSocket> m_udp;
    QPointer<QTcpSocket> m_tcp;
    QByteArray m_tcpBuffer;
    // Set while a server has the question; a second failure report for it is ignored.
    bool m_attemptActive = false;
    bool m_done = false;
    bool m_answered = false;
    DnsMessage::Response m_response;
    QString m_error;
};
