// The whole TUN relaunch chain. This test plays the user's instance (owner lock, single-instance
// server, the real account, subscription list and connection controller signed in at the
// development panel, with the session in a private Secret Service) and does what the
// subscriptions page does when TUN mode is on and the user connects without rights. The launcher
// stands in for pkexec: it records what it was given and starts the real client elevated in
// the same profile, which takes the role over, resumes the pending connection in TUN mode and
// connects through the development engine.
#include "clientProcess.h"
#include "config/appConfig.h"
#include "foundation/appSettings.h"
#include "main/instanceMutex.h"
#include "main/singleInstance.h"
#include "privateSecretService.h"
#include "samplePanel.h"
#include "service/service.h"
#include "subscription/subscriptionPresentation.h"
#include "testProfile.h"
#include "zezova/authHandler.h"
#include "zezova/keychainCredentialStore.h"
#include "zezova/subscribeHandler.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <signal.h>
#include <sys/wait.h>

namespace {

const char *const kPendingKeys[] = {"pendingConnectSubscription", "pendingConnectSubscriptionId",
                                    "pendingConnectUserId", "pendingConnectOutbound", "pendingConnectAuto"};

// The handoff socket's name is long (the server name, "-handoff-" and a UUID) and a socket
// path holds at most 107 bytes, so the profile lives in a short folder.
QString shortRoot()
{
    static QTemporaryDir root(QStringLiteral("/tmp/qr-XXXXXX"));
    return root.path();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool hasPendingKeys()
{
    QSettings settings = appSettings();
    settings.beginGroup(QStringLiteral("Service"));
    for (const char *key : kPendingKeys)
        if (settings.contains(QLatin1String(key)))
            return true;
    return false;
}

// Records its arguments and a copy of the settings file as they were at launch, then either
// answers "cancelled" as pkexec does when the user dismisses the prompt, or starts the client
// elevated in place of the program it was asked to start (exec keeps the pid it wrote).
const char kLauncher[] = R"(#!/bin/sh
printf '%s\n' "$@" > "$QUMO_TEST_LAUNCHER_DIR/arguments"
cp "$QUMO_TEST_SETTINGS_FILE" "$QUMO_TEST_LAUNCHER_DIR/settings-at-launch.conf"
if [ -n "${QUMO_TEST_LAUNCHER_REFUSE:-}" ]; then
    exit 126
fi
for argument do
    shift
    if [ "$argument" = "$QUMO_TEST_RELAUNCHED_PROGRAM" ]; then
        argument=$QUMO_TEST_CLIENT
    fi
    set -- "$@" "$argument"
done
echo $$ > "$QUMO_TEST_LAUNCHER_DIR/elevated.pid"
QUMO_PRIVILEGE=elevated
export QUMO_PRIVILEGE
exec "$@"
)";

// The elevated copy is this process's child (started by the launcher, which it replaced);
// whatever happens to the test, it does not outlive it.
class ElevatedChild
{
public:
    ~ElevatedChild()
    {
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool waitForExit(int timeoutMs, int &exitCode)
    {
        reaped = waitForChildExit(pid, timeoutMs, exitCode);
        return reaped;
    }
    pid_t pid = -1;
    bool reaped = false;
};

} // namespace

class TestE2ETunRelaunch : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    PrivateSecretService secrets;
    std::unique_ptr<DevPanelServer> panel;
    std::unique_ptr<ClientProfile> profile;
    std::unique_ptr<AuthHandler> auth;
    std::unique_ptr<SubscribeHandler> subscribe;
    std::unique_ptr<service> controller;
    std::unique_ptr<InstanceMutex> owner;
    std::unique_ptr<QLocalServer> server;
    QString launcherDir;
    QString report;

    // What connectWithPrivilegeCheck does on the page with TUN mode on and no rights: the
    // pending connection first, then the elevation request.
    bool connectLikeThePage(const QString &url, const QString &route)
    {
        if (controller->hasPrivileges())
            return false;
        controller->preparePendingConnection(url, route, false);
        return controller->requestPrivileges();
    }

    void useLauncher(bool refuse)
    {
        QFile::remove(launcherDir + QStringLiteral("/arguments"));
        QFile::remove(launcherDir + QStringLiteral("/settings-at-launch.conf"));
        QFile::remove(launcherDir + QStringLiteral("/elevated.pid"));
        if (refuse)
            qputenv("QUMO_TEST_LAUNCHER_REFUSE", "1");
        else
            qunsetenv("QUMO_TEST_LAUNCHER_REFUSE");
    }

private slots:
    void initTestCase()
    {
        profile = std::make_unique<ClientProfile>(shortRoot(), QStringLiteral("c"));
        profile->applyToThisProcess();
        QVERIFY(secrets.start(QCoreApplication::applicationName()));
        startSamplePanel(panel);
        QVERIFY(panel);

        // Everything the launcher and the elevated copy inherit from this process.
        report = profile->path() + QStringLiteral("/engine-report.json");
        launcherDir = profile->path() + QStringLiteral("/launcher");
        QVERIFY(QDir().mkpath(launcherDir));
        const QString launcher = launcherDir + QStringLiteral("/launcher.sh");
        QFile script(launcher);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(kLauncher);
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("QUMO_CONFIG_DOMAINS", panel->host().toUtf8());
        qputenv("QUMO_PRIVILEGE", "user");
        qputenv("QUMO_ELEVATION_LAUNCHER", QFile::encodeName(launcher));
        qputenv("QUMO_TEST_LAUNCHER_DIR", QFile::encodeName(launcherDir));
        qputenv("QUMO_TEST_SETTINGS_FILE", QFile::encodeName(appSettings().fileName()));
        qputenv("QUMO_TEST_RELAUNCHED_PROGRAM", QFile::encodeName(QCoreApplication::applicationFilePath()));
        qputenv("QUMO_TEST_CLIENT", QFile::encodeName(ClientProcess::executable()));
        qputenv("QUMO_ENGINE_REPORT", QFile::encodeName(report));
        qputenv("QUMO_SYSTEM_PROXY_FILE", QFile::encodeName(profile->path() + QStringLiteral("/system-proxy.json")));
        qputenv("QT_QPA_PLATFORM", "offscreen");

        // The user's instance: it owns the single-instance role and is signed in, with the
        // session where the elevated copy will look for it.
        owner = InstanceMutex::create(profile->serverName() + QLatin1String("-owner"));
        QVERIFY(owner->acquire(0));
        server = SingleInstance::createServer(profile->serverName());
        QVERIFY(server);
        qApp->setProperty("singleInstanceServerName", server->serverName());
        auth = std::make_unique<AuthHandler>(
            std::make_unique<KeychainCredentialStore>(QCoreApplication::applicationName()));
        QVERIFY(auth->login(QStringLiteral("demo@qumo.test"), QStringLiteral("sample-password")));
        QTRY_VERIFY(!auth->userId().isEmpty());
        subscribe = std::make_unique<SubscribeHandler>(*auth, SubscriptionPresentation::instance());
        subscribe->fetchNodes();
        QTRY_VERIFY_WITH_TIMEOUT(subscribe->hasFetchedNodes() && !subscribe->isLoading(), 15000);
        // The TUN switch is on, and this instance has no rights to open the adapter.
        AppConfig::instance().setTunEnabled(true);
        controller = std::make_unique<service>(*auth, *subscribe);
        QVERIFY(controller->isTunEnabled());
        QVERIFY(!controller->hasPrivileges());
    }

    void cleanupTestCase()
    {
        controller.reset();
        subscribe.reset();
        auth.reset();
        server.reset();
        owner.reset();
        panel.reset();
    }

    // The user dismisses the system prompt: no second instance, this one stays in charge and
    // the page drops the pending connection.
    void refusedElevationClearsThePendingConnection()
    {
        useLauncher(true);
        const QString url = subscribe->subscriptionUrlAt(0);
        QVERIFY(controller->selectSubscription(url));
        QSignalSpy privileges(controller.get(), &service::hasPrivilegesChanged);
        QVERIFY(!connectLikeThePage(url, controller->selectedProxyTag()));
        QVERIFY(privileges.isEmpty());
        QVERIFY(readAll(launcherDir + QStringLiteral("/settings-at-launch.conf"))
                    .contains("pendingConnectSubscriptionId=101"));
        QVERIFY(hasPendingKeys());
        controller->clearPendingConnection();
        QVERIFY(!hasPendingKeys());

        QVERIFY(!QFile::exists(launcherDir + QStringLiteral("/elevated.pid")));
        QVERIFY(!QFile::exists(report));
        QCOMPARE(qApp->property("elevationHandoffPending").toBool(), false);
        QVERIFY(server->isListening());
        QVERIFY(!controller->isConnecting());
    }

    void grantedElevationResumesInTheElevatedInstance()
    {
        useLauncher(false);
        const QString url = subscribe->subscriptionUrlAt(0);
        QVERIFY(controller->selectSubscription(url));
        const QString route = controller->selectedProxyTag();
        QVERIFY(!route.isEmpty());
        QSignalSpy privileges(controller.get(), &service::hasPrivilegesChanged);
        ElevatedChild elevated;
        const bool granted = connectLikeThePage(url, route);
        elevated.pid = pid_t(readAll(launcherDir + QStringLiteral("/elevated.pid")).trimmed().toLongLong());
        QVERIFY(granted);
        QVERIFY(elevated.pid > 0);
        QCOMPARE(privileges.size(), 1);
        QVERIFY(!controller->hasPrivileges());
        QCOMPARE(qApp->property("elevationHandoffPending").toBool(), true);

        // Written before the launch: the launcher saw them in the settings file.
        QSettings atLaunch(launcherDir + QStringLiteral("/settings-at-launch.conf"), QSettings::IniFormat);
        atLaunch.beginGroup(QStringLiteral("Service"));
        QCOMPARE(atLaunch.value(QStringLiteral("pendingConnectSubscriptionId")).toLongLong(), 101);
        QCOMPARE(atLaunch.value(QStringLiteral("pendingConnectUserId")).toString(), auth->userId());
        QCOMPARE(atLaunch.value(QStringLiteral("pendingConnectOutbound")).toString(), route);
        QCOMPARE(atLaunch.value(QStringLiteral("pendingConnectAuto")).toBool(), false);
        atLaunch.endGroup();

        // "env", the passed variables, the program, then the relaunch's own arguments.
        const QStringList arguments = QString::fromLocal8Bit(readAll(launcherDir + QStringLiteral("/arguments")))
                                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!arguments.isEmpty());
        QVERIFY(arguments.first().endsWith(QLatin1String("/env")));
        QVERIFY(arguments.contains(QStringLiteral("TMPDIR=") + profile->tempDir()));
        QVERIFY(arguments.contains(QCoreApplication::applicationFilePath()));
        QCOMPARE(arguments.count(QStringLiteral("--tun-enabled")), 1);
        const QStringList handoff = arguments.filter(QRegularExpression(QStringLiteral("^--elevation-handoff=")));
        QCOMPARE(handoff.size(), 1);
        QVERIFY(handoff.first().startsWith(QStringLiteral("--elevation-handoff=") + profile->serverPath()
                                           + QStringLiteral("-handoff-")));
        QVERIFY(!arguments.contains(QStringLiteral("QUMO_PRIVILEGE=user")));

        // This instance quits as it would: the controller goes, then the role.
        controller.reset();
        server.reset();
        owner.reset();

        // The elevated copy took the role over, resumed the pending connection in TUN mode and
        // selected the route.
        QTRY_COMPARE_WITH_TIMEOUT(sendInstanceRequest(*profile, "ready?\n", 1000), QByteArray("unsupported\n"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(readJsonFile(report).value("state_name").toString() == QLatin1String("running")
                                     && !readJsonFile(report).value("selector_requests").toArray().isEmpty(),
                                 15000);
        const QJsonObject running = readJsonFile(report);
        QVERIFY(running.value("tun_ignored").toBool());
        const QJsonObject put = running.value("selector_requests").toArray().last().toObject();
        QCOMPARE(put.value("path").toString(), QStringLiteral("/proxies/proxy"));
        QCOMPARE(put.value("status").toInt(), 204);
        const QJsonObject selected = QJsonDocument::fromJson(put.value("body").toString().toUtf8()).object();
        QCOMPARE(selected.value("name").toString(), route);
        QTRY_VERIFY_WITH_TIMEOUT(!hasPendingKeys(), 5000);

        QCOMPARE(sendInstanceRequest(*profile, "quit-for-upgrade:" + QByteArray::number(elevated.pid) + "\n"),
                 QByteArray("accepted\n"));
        int exitCode = -1;
        QVERIFY(elevated.waitForExit(15000, exitCode));
        QCOMPARE(exitCode, 0);
        QCOMPARE(readJsonFile(report).value("state_name").toString(), QStringLiteral("stopped"));
    }
};

QTEST_GUILESS_MAIN(TestE2ETunRelaunch)
#include "tst_e2e_tunrelaunch.moc"
