/*
 * Runs the locks, the local-socket server and the startup gate that keep one instance running, all
 * against real files and sockets of this machine. Server and client mostly share one thread, so a
 * request is acted on when the test lets the event loop run; that is why counts are awaited with
 * QTRY_COMPARE after a notification. A quit filter installed before the first test turns quit
 * requests into a count and keeps the run alive. Tests take fresh names from a helper, so a lock
 * or socket left by one cannot disturb the next.
 */
#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "main/instanceMutex.h"
#include "main/singleInstance.h"
#include "main/startupGate.h"
#include "testProfile.h"

using SingleInstance::InstanceNotifyResult;

namespace {
// Swallows quit requests and counts them.
class QuitCounter : public QObject
{
public:
    int count = 0;

protected:
    // Installed on qApp, so it sees the Quit event before the application does. Returning true
    // ends its delivery; without that, an accepted upgrade request would end the test run.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Quit)
            return false;
        ++count;
        return true;
    }
};

// Sends bytes to the server and collects what comes back until the server disconnects.
struct Exchange
{
    QByteArray reply;
    bool disconnected = false;
};

// The reply counts only together with disconnected: if the connection fails, the result has an
// empty reply and disconnected false, so a test expecting no reply still fails on the second
// check.
Exchange exchange(const QString &name, const QByteArray &request, int waitMs = 3000)
{
    Exchange result;
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::serverPathFor(name));
    if (!socket.waitForConnected(1000))
        return result;
    socket.write(request);
    socket.flush();
    // The server lives in this same thread, so its side moves on only through processEvents, while
    // waitForReadyRead serves the client socket. Short turns of 10 ms let both ends take part
    // until the server hangs up or the time runs out.
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired() && socket.state() == QLocalSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        socket.waitForReadyRead(10);
        result.reply += socket.readAll();
    }
    // Bytes that arrived together with the disconnect are still in the buffer after the loop has
    // ended.
    result.reply += socket.readAll();
    result.disconnected = socket.state() != QLocalSocket::ConnectedState;
    return result;
}

// Leaves a socket file behind as a killed process would: bound, then closed unremoved.
bool leaveStaleSocket(const QString &name)
{
    // The socket is bound but never put into listening, so the file exists while a connection to
    // it is refused. That is what tells a stale socket from a live server.
    const QByteArray path = QFile::encodeName(SingleInstance::serverPathFor(name));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFile::exists(QString::fromLocal8Bit(path));
}

QString uniqueName(const char *tag)
{
    // The counter separates names within a run and the process id separates runs going on at the
    // same time: the first two calls in process 4242 with the tag "gate" give tst-gate-4242-1 and
    // tst-gate-4242-2.
    static int counter = 0;
    return QStringLiteral("tst-%1-%2-%3").arg(QLatin1String(tag)).arg(getpid()).arg(++counter);
}
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    QuitCounter m_quits;

private slots:
    void initTestCase()
    {
        qApp->installEventFilter(&m_quits);
    }

    void serverName_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("expected");
        QTest::newRow("product") << "com.qumo.app" << "com.qumo.app-single-instance";
        // Slash, space and colon each become one underscore, while dots stay. A slash left in the
        // name would be read as a folder in the socket's path.
        QTest::newRow("separators replaced") << "com/qumo app:1" << "com_qumo_app_1-single-instance";
        QTest::newRow("non-ASCII letters kept") << QStringLiteral("com.qumö.应用") << QStringLiteral("com.qumö.应用-single-instance");
        QTest::newRow("non-ASCII symbols replaced") << QStringLiteral("a→b©") << "a_b_-single-instance";
    }

    void serverName()
    {
        QFETCH(QString, package);
        QFETCH(QString, expected);
        QCOMPARE(SingleInstance::serverNameFor(package), expected);
    }

    // Both mutex objects live in one process, so the lock has to exclude by object and not merely
    // by process.
    void mutexExcludesAndWaits()
    {
        const QString name = uniqueName("mutex");
        auto first = InstanceMutex::create(name);
        auto second = InstanceMutex::create(name);
        QVERIFY(first->hasHandle());
        QVERIFY(first->acquire(0));
        QVERIFY(first->owned());
        QVERIFY(QFile::exists(InstanceMutex::lockDirectory() + "/" + name + ".lock"));

        QElapsedTimer waited;
        waited.start();
        QVERIFY(!second->acquire(150));
        // Ten milliseconds of slack under the 150 asked for, so that timer rounding does not fail
        // a wait that was really made.
        QVERIFY(waited.elapsed() >= 140);
        QVERIFY(!second->owned());

        // Released while the other waits: the waiter gets it.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            first->release();
        });
        // This call blocks the thread, so the release has to come from another one. The join
        // afterwards keeps the releaser from using the mutex once the test has returned.
        QVERIFY(second->acquire(5000));
        releaser.join();
    }

    void deadOwnersLockIsFree()
    {
        const QString name = uniqueName("abandoned");
        // The name is made before the fork: the child has another process id and would otherwise
        // lock a different name.
        const pid_t child = fork();
        if (child == 0) {
            auto held = InstanceMutex::create(name);
            // _exit runs no destructors, so the lock is not given back by the mutex object but by
            // the end of the process. The exit code tells the parent that the child did hold it;
            // without that check the last line would prove nothing.
            _exit(held->acquire(0) ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(InstanceMutex::create(name)->acquire(0));
    }

    void lockDirectoryFallsBackToPrivateTempFolder()
    {
        // Kept so that the tests that follow work in the usual runtime folder again.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        const QString fallback = InstanceMutex::lockDirectory();
        QCOMPARE(fallback, QDir::tempPath() + QStringLiteral("/qumo-runtime-%1").arg(geteuid()));
        // The mask covers the read, write and execute bits of group and others in Qt's permission
        // flags; the result must be empty, which leaves access to the owner.
        QCOMPARE(QFile::permissions(fallback) & 0x0077, QFileDevice::Permissions());
        QVERIFY(InstanceMutex::create(uniqueName("fallback"))->acquire(0));

        // A folder others can write into is not trusted with the locks: they go to a private
        // folder in the user's cache instead, and so does the single-instance socket.
        QVERIFY(::chmod(QFile::encodeName(fallback).constData(), 0777) == 0);
        const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                            + QStringLiteral("/qumo-runtime");
        QCOMPARE(InstanceMutex::lockDirectory(), own);
        QCOMPARE(QFile::permissions(own) & 0x0077, QFileDevice::Permissions());
        QVERIFY(InstanceMutex::create(uniqueName("fallback"))->acquire(0));
        // Lock and socket must move together. If they chose their folders separately, two starts
        // could agree on the lock and still miss each other's server.
        QCOMPARE(SingleInstance::serverPathFor(QStringLiteral("x")), own + QStringLiteral("/x"));
        ::chmod(QFile::encodeName(fallback).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", runtime);
    }

    void protocol_data()
    {
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("handoffPending");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("shows");
        QTest::addColumn<int>("quits");
        QTest::newRow("show") << QByteArray("show\n") << false << QByteArray() << 1 << 0;
        // The line ends at the newline alone, so the carriage return stays part of the command and
        // it no longer equals "show".
        QTest::newRow("show with carriage return") << QByteArray("show\r\n") << false << QByteArray("unsupported\n") << 0 << 0;
        QTest::newRow("upgrade for this instance") << "quit-for-upgrade:" + pid + "\n" << false << QByteArray("accepted\n") << 0 << 1;
        QTest::newRow("upgrade during handoff") << "quit-for-upgrade:" + pid + "\n" << true << QByteArray("busy\n") << 0 << 0;
        // Process 1 is not the test, so the request names another instance: it is answered, but no
        // quit follows.
        QTest::newRow("upgrade for another pid") << QByteArray("quit-for-upgrade:1\n") << false << QByteArray("wrong-instance\n") << 0 << 0;
        QTest::newRow("upgrade with carriage return") << "quit-for-upgrade:" + pid + "\r\n" << false << QByteArray("wrong-instance\n") << 0 << 0;
        QTest::newRow("upgrade with extra text") << "quit-for-upgrade:" + pid + "x\n" << false << QByteArray("wrong-instance\n") << 0 << 0;
        QTest::newRow("unknown") << QByteArray("hello\n") << false << QByteArray("unsupported\n") << 0 << 0;
        QTest::newRow("two lines, only the first counts") << "show\nquit-for-upgrade:" + pid + "\n" << false << QByteArray() << 1 << 0;
        // The line is never finished. The server may not act on "sh", and it has to close the
        // connection itself, without a reply, once its limit of 300 ms has passed.
        QTest::newRow("request in two parts") << QByteArray("sh") << false << QByteArray() << 0 << 0;
    }

    void protocol()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, handoffPending);
        QFETCH(QByteArray, reply);
        QFETCH(int, shows);
        QFETCH(int, quits);
        const QString name = uniqueName("protocol");
        auto server = SingleInstance::createServer(name);
        QVERIFY(server);
        int shown = 0;
        QObject context;
        // The limit of 300 ms is well under the 3000 ms that exchange waits, so the unfinished
        // request is seen to be closed by the server.
        SingleInstance::wireServer(server.get(), &context, [&] { ++shown; }, 300);
        qApp->setProperty("elevationHandoffPending", handoffPending);
        m_quits.count = 0;

        const Exchange result = exchange(name, request);
        // Put back before the checks, because a failing QCOMPARE returns at once and would leave
        // the property set for the next row.
        qApp->setProperty("elevationHandoffPending", false);

        QCOMPARE(result.reply, reply);
        QVERIFY(result.disconnected);
        QCOMPARE(shown, shows);
        QCOMPARE(m_quits.count, quits);
    }

    void overlongRequestIsDroppedAtOnce()
    {
        const QString name = uniqueName("overlong");
        auto server = SingleInstance::createServer(name);
        QObject context;
        int shown = 0;
        // With a limit of 60000 ms, a disconnect within 4 seconds can come only from the length of
        // the request. The "show" after the long line must not be carried out either.
        SingleInstance::wireServer(server.get(), &context, [&] { ++shown; }, 60000);
        QElapsedTimer elapsed;
        elapsed.start();
        const Exchange result = exchange(name, QByteArray(300, 'a') + "\nshow\n", 5000);
        QVERIFY(result.disconnected);
        QVERIFY(elapsed.elapsed() < 4000);
        QCOMPARE(result.reply, QByteArray());
        QCOMPARE(shown, 0);
    }

    void connectionsWaitingBeforeWiringAreServed()
    {
        const QString name = uniqueName("early");
        auto server = SingleInstance::createServer(name);
        // Delivered although nothing handles the server's connections yet: a listening socket lets
        // clients connect and write. Wiring therefore has to take up the connections already
        // waiting as well as later ones.
        QCOMPARE(SingleInstance::notifyRunningInstance(name), InstanceNotifyResult::Delivered);
        int shown = 0;
        QObject context;
        SingleInstance::wireServer(server.get(), &context, [&] { ++shown; });
        QTRY_COMPARE(shown, 1);
        QCOMPARE(SingleInstance::notifyRunningInstance(name), InstanceNotifyResult::Delivered);
        QTRY_COMPARE(shown, 2);
    }

    void probeFindsNobody()
    {
        const QString name = uniqueName("nobody");
        // No socket file at all, and below a file that nobody listens on, must both read as no
        // instance; otherwise a crash would block the next start.
        QCOMPARE(SingleInstance::notifyRunningInstance(name), InstanceNotifyResult::NoInstance);
        QVERIFY(leaveStaleSocket(name));
        QCOMPARE(SingleInstance::notifyRunningInstance(name), InstanceNotifyResult::NoInstance);
    }

    void staleSocketIsReplaced()
    {
        const QString name = uniqueName("stale");
        QVERIFY(leaveStaleSocket(name));
        auto server = SingleInstance::createServer(name);
        QVERIFY(server);
        QVERIFY(server->isListening());
        QCOMPARE(server->serverName(), SingleInstance::serverPathFor(name));
        QCOMPARE(QFile::permissions(server->fullServerName()) & 0x0077, QFileDevice::Permissions());
        QCOMPARE(SingleInstance::notifyRunningInstance(name), InstanceNotifyResult::Delivered);
    }

    void serverFailsWhenTheNameCannotBeUsed()
    {
        // A folder in the way of the socket: neither a live server nor removable as one.
        const QString name = uniqueName("blocked");
        // The inner folder keeps the outer one from being empty, so it cannot be removed as a
        // leftover file or an empty folder would be.
        QVERIFY(QDir(InstanceMutex::lockDirectory()).mkpath(name + "/inside"));
        QVERIFY(!SingleInstance::createServer(name));
    }

    void gateAdmitsOneInstance()
    {
        const QString name = uniqueName("gate");
        StartupGate first;
        // An empty optional means that this start may go on; a number is the exit code with which
        // the process should leave.
        QCOMPARE(first.pass(name, QString()), std::nullopt);
        auto server = first.takeServer();
        QVERIFY(server && server->isListening());
        int shown = 0;
        QObject context;
        SingleInstance::wireServer(server.get(), &context, [&] { ++shown; });

        // While the first still holds the startup lock, a second start leaves at once.
        StartupGate early;
        // The server runs in this thread, so pass returns before the request is handled; the count
        // follows once the event loop turns.
        QCOMPARE(early.pass(name, QString()), std::optional<int>(0));
        QTRY_COMPARE(shown, 1);

        first.releaseStartupLock();
        StartupGate second;
        QCOMPARE(second.pass(name, QString()), std::optional<int>(0));
        QTRY_COMPARE(shown, 2);
        // A start that was turned away has no server to hand out.
        QVERIFY(!second.takeServer());
    }

    void gateAfterOwnerLeftTakesOver()
    {
        const QString name = uniqueName("takeover");
        {
            StartupGate first;
            QCOMPARE(first.pass(name, QString()), std::nullopt);
            first.releaseStartupLock();
            // The server goes first, the owner lock last, as at the end of a run.
            first.takeServer().reset();
        }
        StartupGate next;
        QCOMPARE(next.pass(name, QString()), std::nullopt);
        QVERIFY(next.takeServer());
    }

    void gateRefusesWhenAServerAnswersWithoutOwner()
    {
        const QString name = uniqueName("orphan");
        // The server is made without a gate, so no lock is held. The answering server alone is
        // enough to turn the new start away, with exit code 0.
        auto foreign = SingleInstance::createServer(name);
        StartupGate gate;
        QCOMPARE(gate.pass(name, QString()), std::optional<int>(0));
    }

    void handoffWithoutElevationFailsAtOnce()
    {
        qputenv("QUMO_PRIVILEGE", "user");
        const QString name = uniqueName("handoff");
        StartupGate gate(StartupGate::Timing{200, 200});
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(gate.pass(name, name + "-handoff-x"), std::optional<int>(1));
        // Both timings are 200 ms, so less than 150 shows that neither was waited out before the
        // refusal.
        QVERIFY(elapsed.elapsed() < 150);
        qunsetenv("QUMO_PRIVILEGE");
    }
};

// Sockets and locks need no more than a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
