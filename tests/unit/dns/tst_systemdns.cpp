/*
 * Checks how the system resolver configuration is read, which exit codes the elevated helper
 * returns, and how the startup inspection lives and dies with its context object. The tests write
 * a sample file into a temporary directory and point SystemDns at it, so the machine's own
 * configuration is not the one under test. That path and the privilege variable are process-wide,
 * which is why a test sets what it needs before it calls in.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "dns/systemDns.h"
#include "dns/systemDnsInspector.h"
#include "testProfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Three of these lines must yield a server: the plain one, the indented one with a tab and
// trailing comment, and the one with a scope. The invalid address and the line behind a semicolon
// must be dropped.
const char kSample[] = "# generated\n"
                       "search example.test\n"
                       "nameserver 192.0.2.53\n"
                       "  nameserver\t2001:db8::53  # trailing comment\n"
                       "nameserver fe80::1%eth0\n"
                       "nameserver not-an-address\n"
                       "options edns0\n"
                       ";nameserver 192.0.2.99\n";

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // WriteOnly truncates, so rows that reuse a name start again from the same content.
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

} // namespace

class TestSystemDns : public QObject
{
    Q_OBJECT

public:
    QUMO_TEST_INIT_MAIN

private:
    QTemporaryDir m_dir;

private slots:
    void readsTheNameservers()
    {
        const auto configuration = SystemDns::readResolverConfiguration(writeFile(m_dir, "resolv.conf", kSample));
        QVERIFY(configuration.readable);
        QCOMPARE(configuration.nameservers, (QStringList{"192.0.2.53", "2001:db8::53", "fe80::1%eth0"}));
        QVERIFY(!SystemDns::readResolverConfiguration(m_dir.filePath("missing")).readable);
    }

    void helperExitCodes_data()
    {
        QTest::addColumn<QByteArray>("privilege");
        QTest::addColumn<bool>("lockHeld");
        QTest::addColumn<bool>("configurationReadable");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("not elevated") << QByteArray("user") << false << true << 5;
        // Privilege is decided before the lock: with both obstacles present the code is 5, not 6.
        QTest::newRow("not elevated, lock held") << QByteArray("user") << true << true << 5;
        QTest::newRow("lock held") << QByteArray("elevated") << true << true << 6;
        QTest::newRow("inspected") << QByteArray("elevated") << false << true << 0;
        QTest::newRow("configuration unreadable") << QByteArray("elevated") << false << false << 1;
    }
    void helperExitCodes()
    {
        QFETCH(QByteArray, privilege);
        QFETCH(bool, lockHeld);
        QFETCH(bool, configurationReadable);
        QFETCH(int, exitCode);
        const QString resolvConf = writeFile(m_dir, "resolv.conf", kSample);
        const QByteArray before = QFile(resolvConf).open(QIODevice::ReadOnly) ? kSample : QByteArray();
        SystemDns::setResolverConfigurationPath(configurationReadable ? resolvConf : m_dir.filePath("missing"));
        qputenv("QUMO_PRIVILEGE", privilege);

        int fd = -1;
        if (lockHeld) {
            fd = ::open(QFile::encodeName(SystemDns::helperLockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            // flock locks belong to the open file description, so this second open in the same
            // process stands in for another running helper.
            QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        }
        QCOMPARE(SystemDns::runElevatedHelper(), exitCode);
        if (fd >= 0)
            ::close(fd);

        // The helper lets go of its lock, and leaves the configuration as it was.
        const int probe = ::open(QFile::encodeName(SystemDns::helperLockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(probe >= 0);
        // A non-blocking lock succeeds only if no other description still holds it. The test's own
        // descriptor has to be closed before this point.
        QCOMPARE(::flock(probe, LOCK_EX | LOCK_NB), 0);
        ::close(probe);
        QFile after(resolvConf);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), QByteArray(kSample));
        qunsetenv("QUMO_PRIVILEGE");
    }

    void startupCheckRunsOnceInTheBackground()
    {
        SystemDns::setResolverConfigurationPath(writeFile(m_dir, "resolv.conf", kSample));
        QObject context;
        SystemDns::configureOnStartup(&context);
        auto *inspector = context.findChild<SystemDnsInspector *>();
        QVERIFY(inspector);
        // Attached before the event loop runs again, so the report cannot slip past the spy.
        QSignalSpy finished(inspector, &SystemDnsInspector::finished);
        QVERIFY(finished.wait(5000));
        const auto configuration = finished.first().first().value<SystemDns::ResolverConfiguration>();
        QCOMPARE(configuration.nameservers.size(), 3);
        QTRY_VERIFY(!context.findChild<SystemDnsInspector *>()); // gone once it has reported

        // The inspector is already gone, so a second run would show up as a new child. The
        // run-once state must outlive it.
        SystemDns::configureOnStartup(&context);
        QVERIFY(!context.findChild<SystemDnsInspector *>());
    }

    void destroyingTheContextCancelsTheInspection()
    {
        auto context = std::make_unique<QObject>();
        auto *inspector = new SystemDnsInspector(writeFile(m_dir, "resolv.conf", kSample), context.get());
        bool reported = false;
        // The receiver is the test object, which outlives the context; silence can then only come
        // from the inspector being destroyed.
        connect(inspector, &SystemDnsInspector::finished, this, [&] { reported = true; });
        inspector->start();
        // Destroyed before the event loop turns, while the inspection has had no chance to deliver
        // its result.
        context.reset();
        QTest::qWait(50);
        QVERIFY(!reported);
    }
};

QTEST_GUILESS_MAIN(TestSystemDns)
#include "tst_systemdns.moc"
