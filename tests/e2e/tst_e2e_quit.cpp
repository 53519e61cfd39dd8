// How a whole run of the client ends: quitting finishes within a bound whatever the system-proxy
// store does, and the recovery record it could not resolve waits for the next start.
#include "clientProcess.h"
#include "logTestKey.h"
#include "testProfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <memory>

#include <signal.h>
#include <sys/stat.h>

namespace {

QStringList clientLog(const ClientProfile &profile)
{
    return LogTestKey::messagesIn(profile.path() + QStringLiteral("/data/qumo/qumo"));
}

// A record an earlier run left: the user's settings before, the client's own (port 1080).
const QByteArray kRecord =
    R"({"version":1,"previous":{"flags":1,"server":"http=:8080;https=:0;socks=:0","bypass":"localhost","pac":""},)"
    R"("owned":{"flags":3,"server":"http=127.0.0.1:1080;https=127.0.0.1:1080;socks=127.0.0.1:1080",)"
    R"("bypass":"localhost;localhost;127.0.0.0/8;::1","pac":""}})";

} // namespace

class TestE2eQuit : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        LogTestKey::isolateProcess();
        TestProfile::useApplicationNames();
    }

private slots:
    void quitEndsWithAnUnreadableProxyStore_data()
    {
        QTest::addColumn<bool>("fifo"); // else a file that is not the store's JSON
        QTest::newRow("not JSON") << false;
        // Reading it would wait for a writer that never comes.
        QTest::newRow("a FIFO") << true;
    }
    void quitEndsWithAnUnreadableProxyStore()
    {
        QFETCH(bool, fifo);
        const ClientProfile profile(TestProfile::root(), QStringLiteral("unreadable-%1").arg(fifo));
        // The profile's own settings file: this process's settings paths stay those of its first use.
        const QString ini = profile.configDir() + QStringLiteral("/qumo/qumo.ini");
        {
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(QStringLiteral("SystemProxy/Recovery"), kRecord);
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        const QString store = profile.path() + QStringLiteral("/system-proxy.json");
        if (fifo) {
            QCOMPARE(::mkfifo(QFile::encodeName(store).constData(), 0600), 0);
        } else {
            QFile file(store);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{ not the store's JSON");
        }

        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QUMO_SYSTEM_PROXY_FILE"), store);
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ClientProcess client(profile, extra);
        client.start();
        QVERIFY(client.waitUntilServing());
        QElapsedTimer quitting;
        quitting.start();
        QVERIFY(client.quitForUpgrade());
        // Six restore attempts on the stop-retry schedule (about 10.5 s), then the exit.
        QVERIFY2(client.waitForExit(30000), "the client did not end after quitting");
        QVERIFY(quitting.elapsed() < 20000);
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);

        // The record stays for the next start; the failure is in the log.
        QSettings settings(ini, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("SystemProxy/Recovery")).toByteArray(), kRecord);
        const QStringList log = clientLog(profile);
        QVERIFY(!log.filter(QStringLiteral("system_proxy_restore_failed")).isEmpty());
        QCOMPARE(log.filter(QStringLiteral("application_exit_cleanup_pending")).size(), 1);
        QVERIFY(log.filter(QStringLiteral("application_exit_blocked")).isEmpty());
    }

    // A stop signal takes the road of the tray's quit and the process ends normally.
    void signalsQuitLikeTheTray_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalsQuitLikeTheTray()
    {
        QFETCH(int, number);
        const ClientProfile profile(TestProfile::root(), QStringLiteral("signal-%1").arg(number));
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ClientProcess client(profile, extra);
        client.start();
        QVERIFY(client.waitUntilServing());
        QCOMPARE(::kill(pid_t(client.pid()), number), 0);
        QVERIFY(client.waitForExit(15000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        const QStringList log = clientLog(profile);
        QCOMPARE(log.filter(QStringLiteral("[Main] Received signal %1; quitting").arg(number)).size(), 1);
        QCOMPARE(log.filter(QStringLiteral("application_exit_ready")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestE2eQuit)
#include "tst_e2e_quit.moc"
