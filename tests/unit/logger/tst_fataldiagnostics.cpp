/*
 * Checks the one-line report a crashing process leaves in its log, from its parts up to real
 * crashes. The formatter and the time conversion are called directly with fixed values. For the
 * rest, capture_helper is made to die in a chosen way, and its exit state and decrypted log are
 * examined afterwards, since this process could not survive such a crash itself.
 */
#include "logger/fatalDiagnostics.h"

#include "captureLogs.h"
#include "logTestKey.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

class TestFatalDiagnostics : public QObject
{
    Q_OBJECT

public:
    // Has to run before any helper starts: the helpers inherit the public key set here, and their
    // logs could not be opened otherwise.
    static void initMain() { LogTestKey::isolateProcess(); }

private slots:
    void lineFormat_data();
    void lineFormat();
    void calendarTime_data();
    void calendarTime();
    void crashLeavesOneLine_data();
    void crashLeavesOneLine();
    void previousHandlerRunsAfterTheLine();
};

void TestFatalDiagnostics::lineFormat_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("millisecond");
    QTest::addColumn<long>("pid");
    QTest::addColumn<long>("thread");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QByteArray>("expected");

    // Short values show the padding: year 987 becomes 0987, month 3 becomes 03 and millisecond 5
    // becomes 005, while pid and thread stay unpadded. The expected text begins with a line feed,
    // which belongs to the report.
    QTest::newRow("short numbers") << 3 << 5 << 4L << 12L << "unhandled_exception" << quint32(0xC0000005)
                                   << QByteArray("\n[0987-03-09T04:05:06.005Z pid=4] [FatalDiagnostic]: "
                                                 "kind=unhandled_exception windowsCode=0xC0000005 thread=12 "
                                                 "memoryDump=disabled\n");
    QTest::newRow("terminate") << 12 << 999 << 4312L << 7720L << "cpp_terminate" << quint32(0)
                               << QByteArray("\n[0987-12-09T04:05:06.999Z pid=4312] [FatalDiagnostic]: "
                                             "kind=cpp_terminate windowsCode=0x00000000 thread=7720 "
                                             "memoryDump=disabled\n");
    // The thread number is the largest a 32-bit long can hold, and the code has hexadecimal
    // letters, which must be upper case.
    QTest::newRow("hex digits") << 10 << 0 << 1L << 2147483647L << "unhandled_exception" << quint32(0xC000001D)
                                << QByteArray("\n[0987-10-09T04:05:06.000Z pid=1] [FatalDiagnostic]: "
                                              "kind=unhandled_exception windowsCode=0xC000001D thread=2147483647 "
                                              "memoryDump=disabled\n");
}

void TestFatalDiagnostics::lineFormat()
{
    QFETCH(int, month);
    QFETCH(int, millisecond);
    QFETCH(long, pid);
    QFETCH(long, thread);
    QFETCH(QString, kind);
    QFETCH(quint32, code);
    QFETCH(QByteArray, expected);

    char buffer[fatalLineCapacity] = {};
    const QByteArray kindText = kind.toLatin1();
    const std::size_t length = formatFatalDiagnosticLine(buffer, {987, month, 9, 4, 5, 6, millisecond}, pid,
                                                         kindText.constData(), code, thread);
    // The returned length must not count a terminator, because one extra byte would make the
    // arrays differ.
    QCOMPARE(QByteArray(buffer, qsizetype(length)), expected);
}

void TestFatalDiagnostics::calendarTime_data()
{
    // The dates surround the leap year rules: 2000 is a leap year although divisible by 100, 2100
    // is not, and 1 March 2024 directly follows a leap day.
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("epoch") << qint64(0);
    QTest::newRow("leap day 2000") << QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
    QTest::newRow("new year 2100") << QDateTime(QDate(2100, 1, 1), QTime(0, 0, 0), Qt::UTC).toSecsSinceEpoch();
    QTest::newRow("end of 2026") << QDateTime(QDate(2026, 12, 31), QTime(12, 34, 56), Qt::UTC).toSecsSinceEpoch();
    QTest::newRow("1 March 2024") << QDateTime(QDate(2024, 3, 1), QTime(1, 2, 3), Qt::UTC).toSecsSinceEpoch();
}

void TestFatalDiagnostics::calendarTime()
{
    QFETCH(qint64, seconds);
    const QDateTime expected = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const FatalLineTime time = fatalLineTimeFromUnix(seconds, 42);
    QCOMPARE(QDate(time.year, time.month, time.day), expected.date());
    // The rows hold whole seconds, so the 42 passed in must come back as the milliseconds.
    QCOMPARE(QTime(time.hour, time.minute, time.second, time.millisecond), expected.time().addMSecs(42));
}

void TestFatalDiagnostics::crashLeavesOneLine_data()
{
    // The first column is what the helper is told to do, the second the signal it must die of, and
    // the last two what the report must contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("lineKind");
    QTest::addColumn<QString>("code");

    QTest::newRow("null write on a worker thread") << "segv-thread" << SIGSEGV << "unhandled_exception" << "C0000005";
    QTest::newRow("SIGSEGV sent by raise") << "segv-raise" << SIGSEGV << "unhandled_exception" << "C0000005";
    QTest::newRow("stack overflow") << "stack-overflow" << SIGSEGV << "unhandled_exception" << "C0000005";
    QTest::newRow("integer division by zero") << "fpe" << SIGFPE << "unhandled_exception" << "C0000094";
    QTest::newRow("illegal instruction") << "ill" << SIGILL << "unhandled_exception" << "C000001D";
    QTest::newRow("bus error") << "bus" << SIGBUS << "unhandled_exception" << "C0000006";
    // Two threads terminate, yet the test still expects a single report. The process ends by
    // SIGABRT, and the code is zero.
    QTest::newRow("terminate on two threads") << "terminate-twice" << SIGABRT << "cpp_terminate" << "00000000";
}

void TestFatalDiagnostics::crashLeavesOneLine()
{
    QFETCH(QString, kind);
    QFETCH(int, signal);
    QFETCH(QString, lineKind);
    QFETCH(QString, code);

    const CaptureRun run = runCaptureHelper({QStringLiteral("crash"), kind});
    QVERIFY(run.finished);
    // Still the death by the signal itself.
    QCOMPARE(run.exitStatus, QProcess::CrashExit);
    // After a crash on Unix, QProcess gives the signal number as the exit code.
    QCOMPARE(run.exitCode, signal);

    const QStringList messages = run.messages(QStringLiteral("log.txt.enc"));
    // The pid appears twice, in the prefix added by the logger and in the report's own, and both
    // must be the helper's. The first arg() fills both places, and the second fills the kind and
    // the code.
    const QRegularExpression fatalLine(
        QStringLiteral("^\\[[^\\]]+ pid=%1\\] \\[app\\]: \\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z pid=%1\\] "
                       "\\[FatalDiagnostic\\]: kind=%2 windowsCode=0x%3 thread=(\\d+) memoryDump=disabled$")
            .arg(run.pid)
            .arg(lineKind, code));
    QStringList fatal;
    QString crashingThread;
    int installed = 0;
    for (const QString &message : messages) {
        // The filter is loose on purpose of the count below: a second report in a damaged format
        // is still collected and makes the count 2.
        if (message.contains(QLatin1String("kind=")))
            fatal.append(message);
        if (message.endsWith(QLatin1String("[FatalDiagnostic]: installed metadata_only=1 pre_main_failures=unavailable "
                                           "forced_termination=unavailable native_runtime_handlers=not_guaranteed")))
            ++installed;
        const qsizetype at = message.indexOf(QLatin1String("[CaptureHelper]: crashing-thread="));
        if (at >= 0)
            crashingThread = message.mid(at + 33);
    }
    QCOMPARE(installed, 1);
    QCOMPARE(fatal.size(), 1);
    const QRegularExpressionMatch match = fatalLine.match(fatal.first());
    QVERIFY2(match.hasMatch(), qPrintable(fatal.first()));
    // The thread is compared only when the helper announced it before crashing.
    if (!crashingThread.isEmpty())
        QCOMPARE(match.captured(1), crashingThread);
    // The leading line feed ends whatever was pending in the pipe: an empty record first.
    const qsizetype index = messages.indexOf(fatal.first());
    // Guards the access to the preceding message.
    QVERIFY(index > 0);
    QVERIFY(messages.at(index - 1).endsWith(QLatin1String("] [app]: ")));
}

void TestFatalDiagnostics::previousHandlerRunsAfterTheLine()
{
    // Lives until the end of the test, because the marker is read after the helper has died.
    QTemporaryDir markerDirectory;
    const QString marker = markerDirectory.filePath(QStringLiteral("previous-handler"));
    const CaptureRun run = runCaptureHelper({QStringLiteral("crash"), QStringLiteral("segv-thread"), marker});
    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::CrashExit);
    // The earlier handler runs and returns control, but the process must still die of the original
    // signal.
    QCOMPARE(run.exitCode, SIGSEGV);

    QFile file(marker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("previous handler ran\n"));
    int fatal = 0;
    for (const QString &message : run.messages(QStringLiteral("log.txt.enc")))
        fatal += message.contains(QLatin1String("[FatalDiagnostic]: kind=unhandled_exception windowsCode=0xC0000005"));
    QCOMPARE(fatal, 1);
}

QTEST_GUILESS_MAIN(TestFatalDiagnostics)
#include "tst_fataldiagnostics.moc"
