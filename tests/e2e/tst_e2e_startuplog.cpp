// What a whole run of the client writes to its sealed log, read back with a test key:
// the start-up lines in their order, the session line, the bundled font stack, the line a
// crash leaves, and no warning from the QML module, signed out and signed in on the home page.
#include <QCoreApplication>
#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <signal.h>

#include "clientProcess.h"
#include "logTestKey.h"
#include "privateSecretService.h"
#include "samplePanel.h"
#include "testProfile.h"
#include "zezova/authHandler.h"
#include "zezova/keychainCredentialStore.h"

namespace {
QStringList texts(const QStringList &messages)
{
    // "<prefix> [<file>:<line>] [<function>]: <text>": keep the text.
    static const QRegularExpression line(QStringLiteral("^\\[[^\\]]*\\] \\[[^\\]]*\\] \\[[^\\]]*\\]: (.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QStringList result;
    for (const QString &message : messages) {
        const QRegularExpressionMatch match = line.match(message);
        result << (match.hasMatch() ? match.captured(1) : message);
    }
    return result;
}

QStringList clientLog(const ClientProfile &profile)
{
    return texts(LogTestKey::messagesIn(profile.path() + QStringLiteral("/data/qumo/qumo")));
}

// The Qt messages of a warning or worse that a QML file of the module raised: the engine's
// own warnings name the file ("qrc:/appclient/...qml:12:5: ..."), console.warn() comes in the
// "qml" category.
QStringList qmlWarnings(const ClientProfile &profile)
{
    static const QRegularExpression severe(QStringLiteral("\\[Qt type=(warning|critical|fatal) category=([^\\]]*)\\]"));
    QStringList found;
    for (const QString &message : LogTestKey::messagesIn(profile.path() + QStringLiteral("/data/qumo/qumo"))) {
        const QRegularExpressionMatch match = severe.match(message);
        if (match.hasMatch() && (message.contains(QLatin1String("qrc:/")) || match.captured(2).startsWith(QLatin1String("qml"))))
            found << message;
    }
    return found;
}

// Whether the panel received the request after its first `since` entries.
bool requested(const DevPanelServer &panel, qsizetype since, const QString &method, const QString &path)
{
    for (const QJsonObject &entry : panel.requestLog().mid(since)) {
        if (entry.value(QStringLiteral("method")).toString() == method && entry.value(QStringLiteral("path")).toString() == path)
            return true;
    }
    return false;
}
} // namespace

class TestE2eStartupLog : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        LogTestKey::isolateProcess();
    }

private:
    PrivateSecretService secrets;
    std::unique_ptr<DevPanelServer> panel;

private slots:
    void initTestCase()
    {
        // For the runs against the sample panel; the others reach no panel at all.
        QVERIFY(secrets.start(QCoreApplication::applicationName()));
        startSamplePanel(panel);
        QVERIFY(panel);
    }

    void cleanupTestCase() { panel.reset(); }

    void startupLinesInOrder()
    {
        const ClientProfile profile(TestProfile::root(), QStringLiteral("log"));
        ClientProcess client(profile);
        client.start();
        QVERIFY(client.waitUntilServing());
        QVERIFY(client.quitForUpgrade());
        QVERIFY(client.waitForExit(10000));

        const QStringList log = clientLog(profile);
        const QStringList expectedOrder{
            "[Main] Starting application",
            "[Main] QApplication created",
            "[Main] Bundled font stack:Noto Sans SC, Inter",
            "[Main] Creating QML engine",
            "[Main] Setting context properties",
            "[Main] Context properties set",
            "[Main] Loading QML module 'appclient'",
            "[Main] QML module loaded, root objects:1",
            "[Main] Entering event loop",
            "[Main][UpgradeExit]: installer requested graceful shutdown",
        };
        qsizetype at = -1;
        for (const QString &expected : expectedOrder) {
            const qsizetype found = log.indexOf(expected, at + 1);
            QVERIFY2(found > at, qPrintable(expected + QStringLiteral(" missing or out of order in:\n") + log.join('\n')));
            at = found;
        }

        const QRegularExpression session(QStringLiteral(
            "^\\[Main\\]\\[Session\\]: app=Qumo VPN version=1\\.6\\.2 versionCode=900 revision=[0-9a-f]{40} "
            "platform=.+ architecture=\\S+ Qt=6\\.\\d+\\.\\d+$"));
        const QStringList sessions = log.filter(session);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(log.indexOf(sessions.first()), log.indexOf("[Main] QApplication created") + 1);
    }

    void crashLeavesItsLine()
    {
        const ClientProfile profile(TestProfile::root(), QStringLiteral("crash"));
        ClientProcess client(profile);
        client.start();
        QVERIFY(client.waitUntilServing());
        ::kill(pid_t(client.pid()), SIGSEGV);
        QVERIFY(client.waitForExit(10000));
        QCOMPARE(client.exitStatus(), QProcess::CrashExit);
        const QStringList fatal = clientLog(profile).filter(QStringLiteral("[FatalDiagnostic]: kind=unhandled_exception"));
        QCOMPARE(fatal.size(), 1);
        QVERIFY(fatal.first().contains(QStringLiteral("windowsCode=0xC0000005")));
    }

    // Qt aborts inside the application object's constructor when no platform plugin starts
    // (no display to connect to, for one): the reason is in the log all the same.
    void platformFailureLeavesItsReason()
    {
        const ClientProfile profile(TestProfile::root(), QStringLiteral("platform"));
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        ClientProcess client(profile, extra);
        client.start();
        QVERIFY(client.waitForExit(20000));
        QCOMPARE(client.exitStatus(), QProcess::CrashExit);
        const QStringList log = clientLog(profile);
        QVERIFY2(log.contains(QStringLiteral("[Main] Starting application")), qPrintable(log.join('\n')));
        QCOMPARE(log.filter(QStringLiteral("no Qt platform plugin could be initialized")).size(), 1);
    }

    void secondStartSaysWhyItLeft()
    {
        const ClientProfile profile(TestProfile::root(), QStringLiteral("second"));
        ClientProcess first(profile);
        first.start();
        QVERIFY(first.waitUntilServing());
        ClientProcess second(profile);
        second.start();
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(first.quitForUpgrade());
        QVERIFY(first.waitForExit(10000));

        const QStringList log = clientLog(profile);
        QCOMPARE(log.count("[Main] Existing instance retains ownership; exiting"), 1);
        QCOMPARE(log.count("[Main] Entering event loop"), 1);
    }


    // The whole module comes up against the sample panel: the login view with the panel's
    // registration methods, or, with a session in the keychain, the home page with the
    // account's subscription and the pop-up announcement over it.
    void qmlModuleRaisesNoWarning_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed out") << false;
        QTest::newRow("signed in on the home page") << true;
    }

    void qmlModuleRaisesNoWarning()
    {
        QFETCH(bool, signedIn);
        const ClientProfile profile(TestProfile::root(), signedIn ? QStringLiteral("qml-in") : QStringLiteral("qml-out"));
        // The session is saved where the client will look for it: this profile's settings
        // and the private keychain.
        profile.applyToThisProcess();
        qputenv("QUMO_CONFIG_DOMAINS", panel->host().toUtf8());
        if (signedIn) {
            AuthHandler auth(std::make_unique<KeychainCredentialStore>(QCoreApplication::applicationName()));
            QVERIFY(auth.login(QStringLiteral("demo@qumo.test"), QStringLiteral("sample-password")));
            QTRY_VERIFY(!auth.userId().isEmpty());
        }
        const qsizetype before = panel->requestLog().size();
        auto requestedSince = [&](const char *method, const char *path) {
            return requested(*panel, before, QLatin1String(method), QLatin1String(path));
        };

        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QUMO_CONFIG_DOMAINS"), panel->host());
        extra.insert(QStringLiteral("QUMO_PRIVILEGE"), QStringLiteral("user"));
        ClientProcess client(profile, extra);
        client.start();
        if (signedIn) {
            // Restored, subscriptions and their routes fetched, and the pop-up announcements
            // asked for, which happens once the home page shows.
            QTRY_VERIFY_WITH_TIMEOUT(requestedSince("GET", "/api/subscribe"), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(requestedSince("GET", "/v1/public/announcement/list"), 30000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(requestedSince("GET", "/version.json") && requestedSince("GET", "/v1/common/site/config"), 30000);
            QVERIFY(!requestedSince("GET", "/v1/public/user/subscribe"));
        }
        // Time for what the QML does next (the announcement opens after a short delay).
        QTest::qWait(3000);
        QVERIFY(client.isRunning());
        QVERIFY(client.quitForUpgrade());
        QVERIFY(client.waitForExit(20000));

        const QStringList log = clientLog(profile);
        QVERIFY2(log.contains(QStringLiteral("[Main] Entering event loop")), qPrintable(log.join('\n')));
        const QStringList warnings = qmlWarnings(profile);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestE2eStartupLog)
#include "tst_e2e_startuplog.moc"
