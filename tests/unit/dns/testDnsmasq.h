#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's dnsmasq on a loopback port, answering only from a hosts file the test writes.
class TestDnsmasq
{
public:
    using Hosts = QList<QPair<QString, QHostAddress>>;

    TestDnsmasq() = default;
    ~TestDnsmasq();
    TestDnsmasq(const TestDnsmasq &) = delete;
    TestDnsmasq &operator=(const TestDnsmasq &) = delete;

    static QString program();

    // Starts dnsmasq and waits until it answers; answers are given a TTL of `ttlSeconds`.
    bool start(const Hosts &hosts, int ttlSeconds = 300);
    // Rewrites the hosts file, which dnsmasq re-reads by itself, and waits until `name` answers `expected`.
    bool replaceHosts(const Hosts &hosts, const QString &name, const QHostAddress &expected);
    void stop();

    quint16 port() const { return m_port; }
    QString serverSpec() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString errorString() const { return m_error; }

    // One A query straight to dnsmasq, without the client's resolver; null on no answer.
    QHostAddress queryA(const QString &name, int timeoutMs = 1000) const;

private:
    bool writeHosts(const Hosts &hosts);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
