// What a whole run of the client writes to its sealed log, read back with a test key:
// the start-up lines in their order, the session line, the bundled font stack and the
// line a crash leaves.
#include <QRegularExpression>
#include <QtTest>

#include <signal.h>

#include "clientProcess.h"
#include "logTestKey.h"
#include "testProfile.h"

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
} // namespace

class TestE2eStartupLog : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        LogTestKey::isolateProcess();
    }

private slots:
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
};

QTEST_GUILESS_MAIN(TestE2eStartupLog)
#include "tst_e2e_startuplog.moc"
