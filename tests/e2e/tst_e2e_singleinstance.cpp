// Whole-program runs of the client: helper mode, the single-instance gate and its socket.
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "clientProcess.h"
#include "main/singleInstance.h"
#include "testProfile.h"

class TestE2eSingleInstance : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    int m_profiles = 0;
    std::unique_ptr<ClientProfile> m_sharedProfile;
    std::unique_ptr<ClientProcess> m_shared;

    ClientProfile newProfile()
    {
        return ClientProfile(TestProfile::root(), QStringLiteral("run%1").arg(++m_profiles));
    }

    static QProcessEnvironment privilege(const char *value)
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QUMO_PRIVILEGE"), QString::fromLatin1(value));
        return environment;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(ClientProcess::executable()), qPrintable(ClientProcess::executable()));
        m_sharedProfile = std::make_unique<ClientProfile>(newProfile());
        m_shared = std::make_unique<ClientProcess>(*m_sharedProfile);
        m_shared->start();
        QVERIFY(m_shared->waitUntilServing());
    }

    void cleanupTestCase()
    {
        if (m_shared && m_shared->isRunning()) {
            m_shared->quitForUpgrade();
            m_shared->waitForExit(10000);
        }
    }

    void helperModeAloneLeavesNoTrace()
    {
        const ClientProfile profile = newProfile();
        ClientProcess helper(profile, privilege("user"));
        helper.start({"--configure-system-dns"});
        QVERIFY(helper.waitForExit(10000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 5);
        // No lock file, socket, settings or log.
        QCOMPARE(profile.files(), QStringList());
    }

    void helperArgumentWithAnotherStartsTheClient()
    {
        const ClientProfile profile = newProfile();
        ClientProcess client(profile, privilege("user"));
        client.start({"--configure-system-dns", "--something-else"});
        QVERIFY(client.waitUntilServing());
        QVERIFY(client.quitForUpgrade());
        QVERIFY(client.waitForExit(10000));
        QCOMPARE(client.exitCode(), 0);
    }

    void socketProtocol_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("show") << QByteArray("show\n") << QByteArray();
        QTest::newRow("show with carriage return") << QByteArray("show\r\n") << QByteArray("unsupported\n");
        QTest::newRow("upgrade for another instance") << QByteArray("quit-for-upgrade:1\n") << QByteArray("wrong-instance\n");
        QTest::newRow("unknown request") << QByteArray("status\n") << QByteArray("unsupported\n");
        QTest::newRow("show then upgrade in one write") << QByteArray("show\nquit-for-upgrade:%PID%\n") << QByteArray();
        QTest::newRow("upgrade with carriage return") << QByteArray("quit-for-upgrade:%PID%\r\n")
                                                      << QByteArray("wrong-instance\n");
        QTest::newRow("300 bytes without newline") << QByteArray(300, 'x') << QByteArray();
    }

    void socketProtocol()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        request.replace("%PID%", QByteArray::number(m_shared->pid()));
        QElapsedTimer elapsed;
        elapsed.start();
        bool connected = false;
        QCOMPARE(sendInstanceRequest(*m_sharedProfile, request, 4000, &connected), reply);
        QVERIFY(connected);
        // Every request is answered (or dropped) at once, not by the silent-client timer.
        QVERIFY(elapsed.elapsed() < 3000);
        QVERIFY(m_shared->isRunning());
    }

    void silentClientIsDropped()
    {
        QLocalSocket socket;
        socket.connectToServer(m_sharedProfile->serverPath());
        QVERIFY(socket.waitForConnected(1000));
        socket.write("sh");
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(socket.waitForDisconnected(8000));
        QVERIFY(elapsed.elapsed() >= 4000);
        QCOMPARE(socket.readAll(), QByteArray());
    }

    void secondStartExitsAndLeavesTheFirstRunning()
    {
        ClientProcess second(*m_sharedProfile);
        QElapsedTimer elapsed;
        elapsed.start();
        second.start();
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(elapsed.elapsed() < 5000);
        QVERIFY(m_shared->waitUntilServing(2000));
    }

    void runningInstanceIsAskedToShow()
    {
        // A server that is not a client stands in for the running instance.
        const ClientProfile profile = newProfile();
        profile.applyToThisProcess();
        QLocalServer server;
        QVERIFY(server.listen(profile.serverPath()));
        ClientProcess second(profile);
        second.start();
        QVERIFY(server.waitForNewConnection(10000));
        QLocalSocket *socket = server.nextPendingConnection();
        QByteArray received;
        while (!received.endsWith('\n') && socket->waitForReadyRead(5000))
            received += socket->readAll();
        QCOMPARE(received, QByteArray("show\n"));
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.exitCode(), 0);
    }

    // Whatever listens at the name in the shared temporary folder is not the running instance.
    void listenerInTheSharedTempFolderIsIgnored()
    {
        const ClientProfile profile = newProfile();
        QLocalServer squatter;
        QVERIFY(squatter.listen(profile.tempDir() + QLatin1Char('/') + profile.serverName()));
        ClientProcess client(profile);
        client.start();
        QVERIFY(client.waitUntilServing());
        QVERIFY(!squatter.hasPendingConnections());
        QVERIFY(client.quitForUpgrade());
        QVERIFY(client.waitForExit(10000));
    }

    // A fallback lock folder made in advance by another user is passed over for one of this
    // user's own; a listener of another user is never taken for the running instance.
    void foldersAndListenersOfAnotherUser()
    {
        if (geteuid() != 0)
            QSKIP("needs root to act as another user");
        const ClientProfile profile = newProfile();
        const QString foreign = profile.tempDir() + QStringLiteral("/qumo-runtime-%1").arg(geteuid());
        QVERIFY(QDir().mkpath(foreign));
        QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        // Another user's listener where the instance would be, in a folder anyone may write to.
        // Outside the profile, whose folders the other user cannot enter.
        QTemporaryDir openDir(QStringLiteral("/tmp/qumo-open-XXXXXX"));
        QVERIFY(openDir.isValid());
        const QString open = openDir.path();
        QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
        QProcess listener;
        listener.setProcessChannelMode(QProcess::MergedChannels);
        listener.start(QStringLiteral("setpriv"),
                       {"--reuid=65534", "--regid=65534", "--clear-groups", "python3", "-c",
                        "import socket,sys,time\ns=socket.socket(socket.AF_UNIX)\ns.bind(sys.argv[1])\ns.listen()\n"
                        "print('listening',flush=True)\ntime.sleep(60)",
                        open + QStringLiteral("/instance")});
        QVERIFY(listener.waitForReadyRead(10000));
        QCOMPARE(SingleInstance::notifyRunningInstance(open + QStringLiteral("/instance")),
                 SingleInstance::InstanceNotifyResult::NoInstance);
        listener.kill();
        listener.waitForFinished();

        QProcessEnvironment noRuntime;
        noRuntime.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
        ClientProcess client(profile, noRuntime);
        client.start();
        const QString ownFolder = profile.path() + QStringLiteral("/cache/qumo-runtime");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ownFolder + QLatin1Char('/') + profile.serverName()), 15000);
        QVERIFY(client.isRunning());
        QCOMPARE(QFileInfo(ownFolder).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        client.kill();
        QVERIFY(client.waitForExit(10000));
    }

    void upgradeRequestQuitsTheInstance()
    {
        const ClientProfile profile = newProfile();
        ClientProcess client(profile);
        client.start();
        QVERIFY(client.waitUntilServing());
        QCOMPARE(client.request("quit-for-upgrade:" + QByteArray::number(client.pid()) + "\n"),
                 QByteArray("accepted\n"));
        QVERIFY(client.waitForExit(10000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        // The server name goes with the instance.
        QVERIFY(!QFile::exists(profile.serverPath()));
    }

    void staleSocketOfAKilledInstanceIsRecovered()
    {
        const ClientProfile profile = newProfile();
        ClientProcess first(profile);
        first.start();
        QVERIFY(first.waitUntilServing());
        first.kill();
        QVERIFY(QFile::exists(profile.serverPath()));

        ClientProcess next(profile);
        next.start();
        QVERIFY(next.waitUntilServing());
        QVERIFY(next.quitForUpgrade());
        QVERIFY(next.waitForExit(10000));
    }

    void tenStartsAtOnceLeaveOne()
    {
        const ClientProfile profile = newProfile();
        std::vector<std::unique_ptr<ClientProcess>> clients;
        for (int i = 0; i < 10; ++i)
            clients.push_back(std::make_unique<ClientProcess>(profile));
        for (auto &client : clients)
            client->start();

        ClientProcess *survivor = nullptr;
        QDeadlineTimer deadline(30000);
        int running = 10;
        while (!deadline.hasExpired()) {
            running = 0;
            for (auto &client : clients) {
                client->waitForExit(10);
                if (client->isRunning()) {
                    ++running;
                    survivor = client.get();
                }
            }
            if (running <= 1)
                break;
        }
        QCOMPARE(running, 1);
        for (auto &client : clients) {
            if (client.get() != survivor)
                QCOMPARE(client->exitCode(), 0);
        }
        QVERIFY(survivor->waitUntilServing());
        // A moment later still one: nobody was left waiting to take over.
        QTest::qWait(500);
        for (auto &client : clients)
            QCOMPARE(client->isRunning(), client.get() == survivor);
        QVERIFY(survivor->quitForUpgrade());
        QVERIFY(survivor->waitForExit(10000));
    }

    void invalidHandoffArgumentsExitWithOne_data()
    {
        const QString server = QStringLiteral("com.qumo.app-single-instance");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("privilege");
        QTest::newRow("handoff without tun") << QStringList{"--elevation-handoff=" + server + "-handoff-x"}
                                             << QByteArray("elevated");
        QTest::newRow("handoff given twice")
            << QStringList{"--tun-enabled", "--elevation-handoff=" + server + "-handoff-x",
                           "--elevation-handoff=" + server + "-handoff-y"}
            << QByteArray("elevated");
        QTest::newRow("foreign endpoint") << QStringList{"--tun-enabled", "--elevation-handoff=other-handoff-x"}
                                          << QByteArray("elevated");
        QTest::newRow("made-up handoff server")
            << QStringList{"--tun-enabled", "--elevation-handoff=" + server + "-handoff-made-up"} << QByteArray("elevated");
        QTest::newRow("not elevated") << QStringList{"--tun-enabled", "--elevation-handoff=" + server + "-handoff-x"}
                                      << QByteArray("user");
    }

    void invalidHandoffArgumentsExitWithOne()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, privilege);
        const ClientProfile profile = newProfile();
        ClientProcess client(profile, TestE2eSingleInstance::privilege(privilege.constData()));
        QElapsedTimer elapsed;
        elapsed.start();
        client.start(arguments);
        QVERIFY(client.waitForExit(10000));
        QCOMPARE(client.exitCode(), 1);
        QVERIFY(elapsed.elapsed() < 8000);
        QVERIFY(!QFile::exists(profile.serverPath()));
    }
};

QTEST_GUILESS_MAIN(TestE2eSingleInstance)
#include "tst_e2e_singleinstance.moc"
