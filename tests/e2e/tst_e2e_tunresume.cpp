// The elevated copy of a relaunch, as a whole program: started with "--tun-enabled", with the
// account's session in a real Secret Service and the pending connection in the settings file,
// it restores the session, waits for the subscription list, turns TUN mode on and connects
// through the development engine; asked to quit, it tears the connection down first.
#include "clientProcess.h"
#include "foundation/appSettings.h"
#include "privateSecretService.h"
#include "samplePanel.h"
#include "testProfile.h"
#include "zezova/authHandler.h"
#include "zezova/keychainCredentialStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

#include <memory>

// Seeds the client's stored state from this process, then starts the client as a child and judges
// it from outside by the engine report and the settings file. The profile is applied to the test
// process itself, so the session and settings written here are the ones the child is meant to
// find. Secret service and panel are set up once, and their addresses reach the child through its
// environment. The report is polled until the engine runs, then read once more after the client
// has exited.
class TestE2ETunResume : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    PrivateSecretService secrets;
    std::unique_ptr<DevPanelServer> panel;
    std::unique_ptr<ClientProfile> profile;

private slots:
    void initTestCase()
    {
        profile = std::make_unique<ClientProfile>(TestProfile::root(), QStringLiteral("elevated"));
        profile->applyToThisProcess();
        QVERIFY(secrets.start(QCoreApplication::applicationName()));
        startSamplePanel(panel);
        // QVERIFY leaves the function on failure, so the next line never dereferences a null
        // panel.
        QVERIFY(panel);
        qputenv("QUMO_CONFIG_DOMAINS", panel->host().toUtf8());
    }

    void cleanupTestCase() { panel.reset(); }

    void resumesInTunModeAndTearsDownOnQuit()
    {
        // What the user's instance left behind: a signed-in session and the pending connection.
        QString userId;
        {
            AuthHandler auth(std::make_unique<KeychainCredentialStore>(QCoreApplication::applicationName()));
            QVERIFY(auth.login(QStringLiteral("demo@qumo.test"), QStringLiteral("sample-password")));
            // The user ID may arrive after login() has returned; copying it too early would store
            // an empty ID with the pending connection.
            QTRY_VERIFY(!auth.userId().isEmpty());
            userId = auth.userId();
        }
        {
            QSettings settings = appSettings();
            settings.beginGroup(QStringLiteral("Service"));
            settings.setValue(QStringLiteral("pendingConnectSubscriptionId"), 101);
            settings.setValue(QStringLiteral("pendingConnectUserId"), userId);
            settings.setValue(QStringLiteral("pendingConnectOutbound"), QString());
            settings.setValue(QStringLiteral("pendingConnectAuto"), false);
            settings.endGroup();
            // Writes the file out before the child starts, so that the status check below covers
            // the actual write.
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }

        const QString report = profile->path() + QStringLiteral("/engine-report.json");
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QUMO_PRIVILEGE"), QStringLiteral("elevated"));
        extra.insert(QStringLiteral("QUMO_ENGINE_REPORT"), report);
        extra.insert(QStringLiteral("QUMO_SYSTEM_PROXY_FILE"), profile->path() + QStringLiteral("/system-proxy.json"));
        extra.insert(QStringLiteral("QUMO_CONFIG_DOMAINS"), panel->host());
        extra.insert(QStringLiteral("QUMO_CA_CERTS"), qEnvironmentVariable("QUMO_CA_CERTS"));
        extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ClientProcess client(*profile, extra);
        client.start({QStringLiteral("--tun-enabled")});

        // Running alone is not enough: the selector request can come later than the state, and
        // last() below needs a non-empty array. The file is read afresh at each poll.
        QTRY_VERIFY_WITH_TIMEOUT(readJsonFile(report).value("state_name").toString() == QLatin1String("running")
                                     && !readJsonFile(report).value("selector_requests").toArray().isEmpty(),
                                 30000);
        // One snapshot, so the checks below all look at the same state of the report.
        const QJsonObject running = readJsonFile(report);
        QVERIFY(running.value("tun_ignored").toBool());
        const QJsonObject put = running.value("selector_requests").toArray().last().toObject();
        QCOMPARE(put.value("path").toString(), QStringLiteral("/proxies/proxy"));
        QVERIFY(put.value("authorization").toString().startsWith(QLatin1String("Bearer ")));
        QCOMPARE(put.value("status").toInt(), 204);
        {
            QSettings settings = appSettings();
            QVERIFY(!settings.contains(QStringLiteral("Service/pendingConnectSubscriptionId")));
        }
        // TUN mode: the system proxy store was never written.
        QVERIFY(!QFile::exists(profile->path() + QStringLiteral("/system-proxy.json"))
                || !appSettings().contains(QStringLiteral("SystemProxy/Recovery")));

        QVERIFY(client.quitForUpgrade());
        QVERIFY(client.waitForExit(20000));
        // Read once without polling, so the engine must have reported its stop by the time the
        // client is gone.
        QCOMPARE(readJsonFile(report).value("state_name").toString(), QStringLiteral("stopped"));
    }
};

QTEST_GUILESS_MAIN(TestE2ETunResume)
#include "tst_e2e_tunresume.moc"
