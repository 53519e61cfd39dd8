// An elevated relaunch from end to end: this test plays the old instance (owner lock,
// single-instance server, Privilege's relaunch through a fake launcher), the real client
// started by the launcher plays the elevated copy.
#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "clientProcess.h"
#include "main/instanceMutex.h"
#include "main/singleInstance.h"
#include "platform/privilege.h"
#include "testProfile.h"

namespace {
// A socket path holds at most 107 bytes and the handoff name is long (73 characters plus
// the private folder Qt binds it in), so these profiles live in a short folder.
QString shortRoot()
{
    static QTemporaryDir root(QStringLiteral("/tmp/qh-XXXXXX"));
    return root.path();
}

bool relaunchInEventLoop(const Privilege::RelaunchOptions &options)
{
    bool result = false;
    QTimer::singleShot(0, qApp, [&] {
        result = Privilege::relaunchElevated(options);
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    return result;
}
} // namespace

class TestE2eHandoff : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void elevatedCopyTakesOverOnceTheOldInstanceLetsGo()
    {
        const ClientProfile profile(shortRoot(), QStringLiteral("a"));
        profile.applyToThisProcess();
        const QString name = profile.serverName();
        const QString pidFile = profile.path() + QStringLiteral("/elevated.pid");
        qputenv("QUMO_TEST_LAUNCHER_PIDFILE", QFile::encodeName(pidFile));

        // The old instance: owner lock held, server listening, name published.
        auto owner = InstanceMutex::create(name + QLatin1String("-owner"));
        QVERIFY(owner->acquire(0));
        auto server = SingleInstance::createServer(name);
        QVERIFY(server);
        qApp->setProperty("singleInstanceServerName", server->serverName());

        Privilege::RelaunchOptions options;
        options.launcher = qEnvironmentVariable("QUMO_SOURCE_DIR") + QStringLiteral("/tests/e2e/fakeElevationLauncher.sh");
        options.program = ClientProcess::executable();
        QVERIFY(relaunchInEventLoop(options));
        QCOMPARE(qApp->property("elevationHandoffPending").toBool(), true);

        QFile pidRecord(pidFile);
        QVERIFY(pidRecord.open(QIODevice::ReadOnly));
        const pid_t elevated = pid_t(pidRecord.readAll().trimmed().toLongLong());
        QVERIFY(elevated > 0);

        // While the old instance still owns the role, the new one only waits.
        QTest::qWait(500);
        int exitCode = -1;
        QVERIFY(!waitForChildExit(elevated, 0, exitCode));
        server.reset();
        QVERIFY(!QFile::exists(profile.serverPath()));
        QTest::qWait(300);
        QVERIFY(!QFile::exists(profile.serverPath()));

        // The old instance is gone: the elevated copy takes the server.
        owner.reset();
        QByteArray reply;
        QTRY_COMPARE_WITH_TIMEOUT((reply = sendInstanceRequest(profile, "ready?\n", 1000)), QByteArray("unsupported\n"),
                                  15000);
        QCOMPARE(sendInstanceRequest(profile, "quit-for-upgrade:" + QByteArray::number(elevated) + "\n"),
                 QByteArray("accepted\n"));
        QVERIFY(waitForChildExit(elevated, 10000, exitCode));
        QCOMPARE(exitCode, 0);
    }

    void unacknowledgedRelaunchLeavesTheOldInstanceInCharge()
    {
        const ClientProfile profile(shortRoot(), QStringLiteral("b"));
        profile.applyToThisProcess();
        const QString name = profile.serverName();
        auto owner = InstanceMutex::create(name + QLatin1String("-owner"));
        QVERIFY(owner->acquire(0));
        auto server = SingleInstance::createServer(name);
        QVERIFY(server);
        qApp->setProperty("singleInstanceServerName", server->serverName());
        qApp->setProperty("elevationHandoffPending", false);

        // The launcher starts the client without elevation: it refuses the handoff.
        const QString launcher = profile.path() + QStringLiteral("/plainLauncher.sh");
        QFile script(launcher);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nQUMO_PRIVILEGE=user; export QUMO_PRIVILEGE; exec \"$@\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

        Privilege::RelaunchOptions options;
        options.launcher = launcher;
        options.program = ClientProcess::executable();
        options.acknowledgementTimeoutMs = 2000;
        QVERIFY(!relaunchInEventLoop(options));
        QCOMPARE(qApp->property("elevationHandoffPending").toBool(), false);
        QVERIFY(server->isListening());
    }
};

QTEST_GUILESS_MAIN(TestE2eHandoff)
#include "tst_e2e_handoff.moc"
