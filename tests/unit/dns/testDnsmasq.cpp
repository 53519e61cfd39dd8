#include "testDnsmasq.h"

#include "dns/dnsMessage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QStandardPaths>
#include <QThread>
#include <QUdpSocket>

#include <unistd.h>

TestDnsmasq::~TestDnsmasq()
{
    stop();
}

QString TestDnsmasq::program()
{
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("dnsmasq"));
    if (!inPath.isEmpty())
        return inPath;
    return QStandardPaths::findExecutable(QStringLiteral("dnsmasq"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

namespace {

// dnsmasq runs under a shell that ends it once the test process's end of its input closes,
// so that a crashed or killed test leaves no server behind.
const char kGuard[] = "\"$0\" \"$@\" & child=$!; trap 'kill $child 2>/dev/null' TERM INT; "
                      "read -r _; kill $child 2>/dev/null; wait $child";

} // namespace

bool TestDnsmasq::writeHosts(const Hosts &hosts)
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("hosts.d")));
    QFile file(m_dir.filePath(QStringLiteral("hosts.d/hosts")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const auto &[name, address] : hosts)
        file.write(address.toString().toLatin1() + ' ' + name.toLatin1() + '\n');
    return file.flush();
}

bool TestDnsmasq::start(const Hosts &hosts, int ttlSeconds)
{
    if (program().isEmpty()) {
        m_error = QStringLiteral("dnsmasq is not installed");
        return false;
    }
    if (!m_dir.isValid() || !writeHosts(hosts)) {
        m_error = QStringLiteral("cannot write the hosts file");
        return false;
    }
    // The port is picked by the system, then handed to dnsmasq; retried if someone takes it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        {
            QUdpSocket probe;
            probe.bind(QHostAddress::LocalHost, 0);
            m_port = probe.localPort();
        }
        QStringList arguments{
            QStringLiteral("--keep-in-foreground"),
            QStringLiteral("--conf-file=/dev/null"),
            QStringLiteral("--no-resolv"),
            QStringLiteral("--no-hosts"),
            // Files there are re-read as soon as they change.
            QStringLiteral("--hostsdir=") + m_dir.filePath(QStringLiteral("hosts.d")),
            QStringLiteral("--listen-address=127.0.0.1"),
            QStringLiteral("--bind-interfaces"),
            QStringLiteral("--port=%1").arg(m_port),
            QStringLiteral("--local-ttl=%1").arg(ttlSeconds),
            QStringLiteral("--pid-file="),
            QStringLiteral("--log-facility=-"),
            QStringLiteral("--cache-size=0"),
            // Names under .test that the hosts file lacks do not exist, rather than being refused.
            QStringLiteral("--local=/test/"),
        };
        // Running as root, dnsmasq would drop to "nobody", who cannot read the private hosts file.
        if (::geteuid() == 0)
            arguments << QStringLiteral("--user=root");
        // Its output stays out of the test's: a server outliving the test must not hold
        // the pipes that the test runner waits on.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), QLatin1String(kGuard), program()} + arguments);
        if (!m_process.waitForStarted(5000)) {
            m_error = m_process.errorString();
            return false;
        }
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (!queryA(hosts.isEmpty() ? QStringLiteral("probe.invalid") : hosts.first().first, 100).isNull()
                || hosts.isEmpty())
                return true;
        }
        stop();
    }
    m_error = QStringLiteral("dnsmasq did not come up");
    return false;
}

bool TestDnsmasq::replaceHosts(const Hosts &hosts, const QString &name, const QHostAddress &expected)
{
    if (!writeHosts(hosts) || m_process.state() != QProcess::Running)
        return false;
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (queryA(name, 100) == expected)
            return true;
        QThread::msleep(10);
    }
    return false;
}

void TestDnsmasq::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QHostAddress TestDnsmasq::queryA(const QString &name, int timeoutMs) const
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::LocalHost, 0))
        return {};
    const QByteArray wireName = DnsMessage::normalizedName(name);
    const quint16 id = 0x1234;
    socket.writeDatagram(DnsMessage::buildQuery(id, wireName, DnsMessage::TypeA), QHostAddress::LocalHost, m_port);
    const QDeadlineTimer deadline(timeoutMs);
    while (socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
        while (socket.hasPendingDatagrams()) {
            const auto response = DnsMessage::parseResponse(socket.receiveDatagram().data(), id, wireName,
                                                            DnsMessage::TypeA);
            if (response && !response->addresses.isEmpty())
                return response->addresses.first();
        }
        if (deadline.hasExpired())
            break;
    }
    return {};
}
