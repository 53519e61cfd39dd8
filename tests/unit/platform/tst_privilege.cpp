/*
 * Tests the privilege helpers: quoting of Windows arguments, the arguments and environment handed
 * to an elevated copy, the check of local peers, and the relaunch itself. For the relaunch, this
 * binary is also the launcher: main() sends a process whose first argument ends in "/env" to
 * runAsFakeLauncher() and runs the tests otherwise. fakeOptions() picks the launcher's behaviour
 * through an environment variable, relaunchInEventLoop() starts it, and recordedLaunch() reads
 * back the arguments it was given. The parties share two environment variables, the record file
 * and two properties of the application object, which init() resets before each test.
 */
#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QUuid>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/privilege.h"
#include "testProfile.h"

namespace {
// The suite is also its own fake elevation launcher: started as
// "<this binary> <env> VAR=... <program> args...", it behaves as QUMO_TEST_LAUNCHER_MODE says.
int runAsFakeLauncher(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Written before the mode is looked at, so a launch that is cancelled or fails leaves its
    // arguments behind too.
    QFile record(qEnvironmentVariable("QUMO_TEST_LAUNCHER_RECORD"));
    if (record.open(QIODevice::WriteOnly))
        record.write(arguments.join(QLatin1Char('\n')).toLocal8Bit());
    record.close();

    // The mode arrives by the inherited environment, not through the VAR=... arguments, which are
    // recorded but not applied here.
    const QByteArray mode = qgetenv("QUMO_TEST_LAUNCHER_MODE");
    if (mode == "cancel")
        return 126;
    if (mode == "fail")
        return 3;
    if (mode == "silent")
        return 0;
    // "acknowledge": connect to the handoff server as the elevated copy would.
    QString handoff;
    // The option name with its '=' is 20 characters long, so mid(20) leaves the server name. If
    // the option came twice, the last one would count.
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("--elevation-handoff=")))
            handoff = argument.mid(20);
    }
    if (mode == "slow-acknowledge")
        ::usleep(500 * 1000);
    // The exit codes tell the failures apart: 20 when no connection came about, 21 when the answer
    // was missing or was not "accepted".
    QLocalSocket socket;
    socket.connectToServer(handoff);
    if (!socket.waitForConnected(3000))
        return 20;
    // Ends when a whole line has come or when nothing arrives for 3 seconds; in the second case
    // the line read below does not match.
    while (!socket.canReadLine() && socket.waitForReadyRead(3000)) {
    }
    const bool accepted = socket.readLine() == "accepted\n";
    // Keeps the process running for a second after the handoff, as a launcher does that turns into
    // the program it starts.
    if (mode == "acknowledge-and-stay")
        ::sleep(1);
    return accepted ? 0 : 21;
}

// Windows command lines are full of backslashes and quotes: written here with '/' for a
// backslash and '`' for a double quote.
QString w(const char *text)
{
    // The order of the replacements does not matter, as neither produces a character the other
    // looks for. The text itself can therefore hold no real '/' or '`'.
    QString converted = QString::fromLatin1(text);
    converted.replace(QLatin1Char('/'), QLatin1Char('\\'));
    converted.replace(QLatin1Char('`'), QLatin1Char('"'));
    return converted;
}

// Sets the mode for the whole process, and it stays until the next call. A launcher already
// running keeps the mode it was started with, because a child gets its own copy of the
// environment.
Privilege::RelaunchOptions fakeOptions(const QByteArray &mode, int acknowledgementTimeoutMs = 3000)
{
    qputenv("QUMO_TEST_LAUNCHER_MODE", mode);
    Privilege::RelaunchOptions options;
    options.launcher = QCoreApplication::applicationFilePath();
    options.program = QStringLiteral("/opt/qumo/bin/qumo");
    options.acknowledgementTimeoutMs = acknowledgementTimeoutMs;
    options.launcherPollIntervalMs = 10;
    return options;
}

// An empty list means that there is no record file, and so that no launcher has run since init()
// removed it.
QStringList recordedLaunch()
{
    QFile record(qEnvironmentVariable("QUMO_TEST_LAUNCHER_RECORD"));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(record.readAll()).split(QLatin1Char('\n'));
}

// Runs the relaunch inside a running event loop, as the controller's slot does.
bool relaunchInEventLoop(const Privilege::RelaunchOptions &options, int *quitRequests = nullptr)
{
    // Counts the requests to quit and swallows them. Without that, a successful relaunch would end
    // the event loop itself, and the tests could not tell how often it had asked.
    struct QuitFilter : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Quit)
                ++count;
            return event->type() == QEvent::Quit;
        }
    } filter;
    qApp->installEventFilter(&filter);
    bool result = false;
    // The zero timer fires once exec() is running, so the relaunch happens inside the loop. exit()
    // then ends the loop without a Quit event, which keeps it out of the count.
    QTimer::singleShot(0, qApp, [&] {
        result = Privilege::relaunchElevated(options);
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    qApp->removeEventFilter(&filter);
    if (quitRequests)
        *quitRequests = filter.count;
    return result;
}
} // namespace

class TestPrivilege : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The process id keeps the server names of test runs going on at the same time apart.
        qApp->setProperty("singleInstanceServerName", QStringLiteral("tst-privilege-%1").arg(getpid()));
        qApp->setProperty("elevationHandoffPending", false);
        QFile::remove(qEnvironmentVariable("QUMO_TEST_LAUNCHER_RECORD"));
    }

    void windowsQuoting_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "--tun-enabled" << w("`--tun-enabled`");
        QTest::newRow("empty") << "" << w("``");
        QTest::newRow("blank") << w("C:/Program Files/Qumo") << w("`C:/Program Files/Qumo`");
        // Backslashes are doubled when a quote follows them, and the closing quote counts: one at
        // the end becomes two, two become four. Otherwise the last one would escape the closing
        // quote and the argument would run on into the next.
        QTest::newRow("trailing backslash") << w("C:/dir/") << w("`C:/dir//`");
        QTest::newRow("two trailing backslashes") << w("C:/dir//") << w("`C:/dir////`");
        QTest::newRow("embedded quote") << w("say `hi`") << w("`say /`hi/``");
        // One backslash before a quote becomes three: two for the backslash itself and one to
        // escape the quote. In the next row two become five, 2 * 2 + 1.
        QTest::newRow("backslash before quote") << w("a/`b") << w("`a///`b`");
        QTest::newRow("two backslashes before quote") << w("a//`b") << w("`a/////`b`");
        QTest::newRow("backslashes inside stay") << w("//server/share/x") << w("`//server/share/x`");
    }

    void windowsQuoting()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(Privilege::quoteWindowsArgument(argument), quoted);
    }

    void windowsCommandLineJoinsWithBlanks()
    {
        // The empty argument has to appear as a pair of quotes, or the receiving program would
        // count two arguments instead of three.
        QCOMPARE(Privilege::windowsCommandLine({"a b", "", w("c/")}), w("`a b` `` `c//`"));
        QCOMPARE(Privilege::windowsCommandLine({}), QString());
    }

    void relaunchArguments_data()
    {
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("expected");
        // The first entry of the current arguments is the program path and is left out of the
        // result.
        QTest::newRow("plain start") << QStringList{"/opt/qumo"} << QStringList{"--tun-enabled", "--elevation-handoff=H"};
        QTest::newRow("other arguments keep their order")
            << QStringList{"/opt/qumo", "b", "a b", "--x"}
            << QStringList{"b", "a b", "--x", "--tun-enabled", "--elevation-handoff=H"};
        // Both old copies of --tun-enabled and the old handoff name go, and one of each is added
        // at the end, so repeated relaunches do not pile them up.
        QTest::newRow("earlier relaunch entries replaced")
            << QStringList{"/opt/qumo", "--tun-enabled", "keep", "--elevation-handoff=old", "--tun-enabled"}
            << QStringList{"keep", "--tun-enabled", "--elevation-handoff=H"};
        QTest::newRow("matching is case-sensitive")
            << QStringList{"/opt/qumo", "--TUN-ENABLED", "--Elevation-Handoff=x"}
            << QStringList{"--TUN-ENABLED", "--Elevation-Handoff=x", "--tun-enabled", "--elevation-handoff=H"};
    }

    void relaunchArguments()
    {
        QFETCH(QStringList, current);
        QFETCH(QStringList, expected);
        QCOMPARE(Privilege::elevatedRelaunchArguments(current, QStringLiteral("H")), expected);
    }

    void passedEnvironmentKeepsSessionVariablesOnly()
    {
        // Names have to match whole: HOMEDIR is dropped although it begins with HOME.
        // QUMO_PRIVILEGE is dropped as well, so an override in this process is not handed on. The
        // kept entries stay in their order.
        const QStringList environment{"HOME=/home/u", "PATH=/usr/bin", "XDG_RUNTIME_DIR=/run/user/1000",
                                      "XDG_CONFIG_HOME=/home/u/.config", "DISPLAY=:0", "XAUTHORITY=/x",
                                      "WAYLAND_DISPLAY=wayland-0", "TMPDIR=/tmp/u", "LD_PRELOAD=/evil.so",
                                      "HOMEDIR=/nope", "=broken", "QUMO_PRIVILEGE=elevated"};
        QCOMPARE(Privilege::passedEnvironment(environment),
                 (QStringList{"HOME=/home/u", "XDG_RUNTIME_DIR=/run/user/1000", "XDG_CONFIG_HOME=/home/u/.config",
                              "DISPLAY=:0", "XAUTHORITY=/x", "WAYLAND_DISPLAY=wayland-0", "TMPDIR=/tmp/u"}));
    }

    void elevationOverride_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("elevated");
        QTest::newRow("elevated") << QByteArray("elevated") << true;
        QTest::newRow("user") << QByteArray("user") << false;
        // Without a known word the effective user decides. The expected value is worked out at run
        // time, so the row holds for root and for other users.
        QTest::newRow("unset") << QByteArray() << (geteuid() == 0);
        QTest::newRow("unknown word") << QByteArray("admin") << (geteuid() == 0);
    }

    void elevationOverride()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, elevated);
        // An empty value in the table stands for a variable that is not set at all.
        if (value.isEmpty())
            qunsetenv("QUMO_PRIVILEGE");
        else
            qputenv("QUMO_PRIVILEGE", value);
        QCOMPARE(Privilege::isElevated(), elevated);
        // The variable counts for the whole process and would otherwise change later answers of
        // isElevated().
        qunsetenv("QUMO_PRIVILEGE");
    }

    void localPeersOfAnotherUserAreRefused()
    {
        // The socket itself is open to all here (and outside the private profile), so only
        // the credential check decides.
        QLocalServer server;
        server.setSocketOptions(QLocalServer::WorldAccessOption);
        QVERIFY(server.listen(QStringLiteral("/tmp/tst-peer-%1").arg(getpid())));

        QLocalSocket own;
        own.connectToServer(server.fullServerName());
        QVERIFY(own.waitForConnected(1000));
        QVERIFY(server.waitForNewConnection(1000));
        QVERIFY(Privilege::isTrustedLocalPeer(*server.nextPendingConnection()));

        // The check of a peer with the same user has already run at this point; only the second
        // half is skipped.
        if (geteuid() != 0)
            QSKIP("connecting as another user needs root");
        const QByteArray path = QFile::encodeName(server.fullServerName());
        // The child leaves through _exit(), which runs none of the exit handlers and flushes none
        // of the buffers it copied from the test process.
        const pid_t child = fork();
        if (child == 0) {
            // The group has to change first: once the user id is no longer root's, the process may
            // not change its group.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            QLocalSocket foreign;
            foreign.connectToServer(QString::fromLocal8Bit(path));
            if (!foreign.waitForConnected(1000))
                _exit(3);
            // Holds the connection open while the parent looks at the peer; the abort() there ends
            // this wait early.
            foreign.waitForDisconnected(2000);
            _exit(0);
        }
        QVERIFY(server.waitForNewConnection(3000));
        QLocalSocket *foreign = server.nextPendingConnection();
        QVERIFY(!Privilege::isTrustedLocalPeer(*foreign));
        foreign->abort();
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // A 2 would mean that the child could not change its user, a 3 that it could not connect.
        // In either case the refusal above would have proved nothing.
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void fixedAnswers()
    {
        QVERIFY(!Privilege::usesNativeVpnApi());
        QVERIFY(!Privilege::requiresPasswordInput());
        QVERIFY(Privilege::elevationExplanation().startsWith(
            "TUN mode requires administrator privileges to create a virtual network adapter.\n\n"));
        // This binary serves as a launcher that exists and can be run; the path set next does not
        // exist.
        qputenv("QUMO_ELEVATION_LAUNCHER", QFile::encodeName(QCoreApplication::applicationFilePath()));
        QVERIFY(Privilege::canRequestPrivileges());
        qputenv("QUMO_ELEVATION_LAUNCHER", "/nonexistent/launcher");
        QVERIFY(!Privilege::canRequestPrivileges());
        qunsetenv("QUMO_ELEVATION_LAUNCHER");
    }

    void acknowledgedRelaunchHandsOverAndQuits_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("launcher ends after the handoff") << QByteArray("acknowledge");
        QTest::newRow("launcher becomes the program") << QByteArray("acknowledge-and-stay");
    }

    void acknowledgedRelaunchHandsOverAndQuits()
    {
        QFETCH(QByteArray, mode);
        int quits = 0;
        QVERIFY(relaunchInEventLoop(fakeOptions(mode), &quits));
        QCOMPARE(quits, 1);
        // The old instance keeps refusing installer requests while it quits.
        QCOMPARE(qApp->property("elevationHandoffPending").toBool(), true);

        // The record reads: env, the passed variables, the program, then "keep me", --tun-enabled
        // and the new handoff name. The last three are found from the end and the program by the
        // number of variables. main() gives the application "--elevation-handoff=old", which must
        // be gone.
        const QStringList launch = recordedLaunch();
        QVERIFY(launch.size() >= 4);
        QVERIFY(launch.first().endsWith(QLatin1String("/env")));
        const QStringList passed = Privilege::passedEnvironment(QProcessEnvironment::systemEnvironment().toStringList());
        QCOMPARE(launch.mid(1, passed.size()), passed);
        QVERIFY(launch.contains("HOME=" + qEnvironmentVariable("HOME")));
        QCOMPARE(launch.at(passed.size() + 1), QStringLiteral("/opt/qumo/bin/qumo"));
        QCOMPARE(launch.at(launch.size() - 3), QStringLiteral("keep me"));
        QCOMPARE(launch.at(launch.size() - 2), QStringLiteral("--tun-enabled"));
        const QString handoff = launch.last();
        const QString prefix = "--elevation-handoff=" + qApp->property("singleInstanceServerName").toString() + "-handoff-";
        QVERIFY2(handoff.startsWith(prefix), qPrintable(handoff));
        QVERIFY(!QUuid::fromString(handoff.mid(prefix.size())).isNull());
        // A UUID has 36 characters without braces, 32 digits and 4 hyphens. fromString() takes the
        // braced form too, so the length is what rules braces out.
        QCOMPARE(handoff.size() - prefix.size(), 36);
    }

    void failedRelaunchGivesTheRoleBack_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("prompt dismissed") << QByteArray("cancel");
        QTest::newRow("launcher failed") << QByteArray("fail");
        QTest::newRow("no acknowledgement") << QByteArray("silent");
    }

    void failedRelaunchGivesTheRoleBack()
    {
        QFETCH(QByteArray, mode);
        int quits = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        // With the "silent" launcher the wait for an acknowledgement has to run out, so it is cut
        // to 200 ms. The bound below would fail if the 3000 ms default of fakeOptions() were used
        // instead.
        QVERIFY(!relaunchInEventLoop(fakeOptions(mode, 200), &quits));
        QVERIFY(elapsed.elapsed() < 3000);
        QCOMPARE(quits, 0);
        QCOMPARE(qApp->property("elevationHandoffPending").toBool(), false);
        // Shows that the launcher did run, so the failure comes from its answer and not from an
        // earlier refusal.
        QVERIFY(!recordedLaunch().isEmpty());
    }

    void missingLauncherFails()
    {
        Privilege::RelaunchOptions options = fakeOptions("acknowledge");
        options.launcher = QStringLiteral("/nonexistent/launcher");
        QVERIFY(!relaunchInEventLoop(options));
        QCOMPARE(qApp->property("elevationHandoffPending").toBool(), false);
    }

    void relaunchNeedsServerNameAndNoPendingHandoff()
    {
        // A refused call must leave the flag alone, since it belongs to the handoff already under
        // way.
        qApp->setProperty("elevationHandoffPending", true);
        QVERIFY(!relaunchInEventLoop(fakeOptions("acknowledge")));
        QCOMPARE(qApp->property("elevationHandoffPending").toBool(), true);
        QVERIFY(recordedLaunch().isEmpty());

        qApp->setProperty("elevationHandoffPending", false);
        qApp->setProperty("singleInstanceServerName", QString());
        QVERIFY(!relaunchInEventLoop(fakeOptions("acknowledge")));
        QVERIFY(recordedLaunch().isEmpty());
    }

    void secondRelaunchWhileWaitingIsRefused()
    {
        // Starts as true so that a false at the end proves two things: the timer fired, and the
        // second relaunch was refused.
        bool nested = true;
        // Fires at about 50 ms, while the outer launcher sleeps for 500 ms, which works because
        // the outer relaunch keeps handling events as it waits.
        QTimer::singleShot(50, qApp, [&] { nested = Privilege::relaunchElevated(fakeOptions("silent")); });
        // The outer relaunch's launcher takes long enough to answer for the second to come.
        QVERIFY(relaunchInEventLoop(fakeOptions("slow-acknowledge")));
        QCOMPARE(nested, false);
    }
};

int main(int argc, char **argv)
{
    // Has to come before everything else: a launcher process that went on from here would run the
    // whole suite again.
    if (argc > 1 && QByteArray(argv[1]).endsWith("/env"))
        return runAsFakeLauncher(argc, argv);

    TestProfile::isolate();
    TestProfile::useApplicationNames();
    // Put into the environment before any launcher starts, so that the parent and its children use
    // the same file.
    const QByteArray record = QFile::encodeName(TestProfile::root()) + "/launcher-record.txt";
    qputenv("QUMO_TEST_LAUNCHER_RECORD", record);

    // The application sees extra arguments, to show which ones the relaunch keeps;
    // the test runner sees only its own.
    std::vector<char *> appArguments{argv[0], const_cast<char *>("--tun-enabled"),
                                     const_cast<char *>("--elevation-handoff=old"), const_cast<char *>("keep me")};
    // QCoreApplication keeps a reference to this count and the pointer to the array, so both have
    // to outlive it.
    int appArgc = int(appArguments.size());
    QCoreApplication app(appArgc, appArguments.data());
    TestPrivilege suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_privilege.moc"
