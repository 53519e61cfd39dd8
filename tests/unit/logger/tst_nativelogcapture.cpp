#include "logger/encryptedLogStore.h"
#include "logger/nativeLogCapture.h"

#include "captureLogs.h"
#include "logTestKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {

const QString session = QStringLiteral("[StdioSession]: app=Qumo VPN version=1.6.2");
const QString oversizeNote = QStringLiteral("[stdout]: [Logging]: oversized or unavailable native record omitted");

// The app-log line that ends with `suffix`, or empty.
QString appLine(const CaptureRun &run, const QString &suffix)
{
    for (const QString &message : run.messages(QStringLiteral("log.txt.enc"))) {
        if (message.endsWith(suffix))
            return message;
    }
    return {};
}

int countEndingWith(const QStringList &messages, const QString &suffix)
{
    int count = 0;
    for (const QString &message : messages)
        count += message.endsWith(suffix) ? 1 : 0;
    return count;
}

QSet<QString> threadIds()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return {ids.cbegin(), ids.cend()};
}

// How often the thread has been switched out so far, by waiting or by preemption.
qint64 contextSwitches(const QString &threadId)
{
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(threadId));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    qint64 switches = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.contains("ctxt_switches:"))
            switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return switches;
}

// Writes the last bytes into a channel of this process, closes its only write end, waits for
// the reader to end and returns the records stored in `logFile`; empty when the reader lives on.
QStringList recordsOfLastWrite(Capture *capture, const QByteArray &text, const QString &logFile)
{
    if (::write(capture->writeFd, text.constData(), size_t(text.size())) != ssize_t(text.size()))
        return {};
    ::close(capture->writeFd);
    if (!QTest::qWaitFor([capture] { return !capture->running.load(); }, 10000))
        return {};
    flushPendingRecords();
    return LogTestKey::messagesIn(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), logFile);
}

} // namespace

class TestNativeLogCapture : public QObject
{
    Q_OBJECT

public:
    static void initMain() { LogTestKey::isolateProcess(); }

private slots:
    void everyWriterReachesItsLog();
    void deadReaderDoesNotHangTheWriter();
    void noDescriptorForPipes();
    void unfinishedLineIsStoredWhenThePipeEnds();
    void idleReaderSleepsUntilBytesArrive();
};

void TestNativeLogCapture::everyWriterReachesItsLog()
{
    const CaptureRun run = runCaptureHelper(
        {QStringLiteral("lines"), qEnvironmentVariable("QUMO_BUILD_DIR") + "/tests/libcapture_writer_module.so"});
    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);

    QStringList out = run.texts(QStringLiteral("stdout.log.enc"));
    QVERIFY(out.size() > 3);
    // The line of exactly 65,536 bytes is passed on whole; the store's own limit then cuts the
    // formatted record, which is longer than 65,536 characters.
    const QString full = out.at(3);
    const QString fullPrefix = QStringLiteral("[stdout]: ");
    QVERIFY(full.startsWith(fullPrefix + QString(1000, 'a')));
    QVERIFY(full.endsWith(QStringLiteral("a [record truncated]")));
    const QString message = run.messages(QStringLiteral("stdout.log.enc")).at(3);
    QCOMPARE(message.size(), 65536 + qsizetype(sizeof(" [record truncated]") - 1));
    out[3] = QStringLiteral("<65536 a>");

    const QStringList expectedOut = {
        session,
        QStringLiteral("[stdout]: stdio line"),
        QStringLiteral("[stdout]: write(2) line"),
        QStringLiteral("<65536 a>"),
        oversizeNote,
        QStringLiteral("[stdout]: after the oversized line"),
        QStringLiteral("[stdout]: before an empty line"),
        QStringLiteral("[stdout]: "),
        QStringLiteral("[stdout]: carriage return\r"),
        QStringLiteral("[stdout]: %1 placeholders stay"),
        QStringLiteral("[stdout]: module write(2) line"),
        QStringLiteral("[stdout]: child stdout"),
        QStringLiteral("[stdout]: [FatalDiagnostic]: mentioned on stdout"),
        QStringLiteral("[stdout]: partial completed"),
    };
    QCOMPARE(out, expectedOut);
    const QStringList expectedErr = {
        session,
        QStringLiteral("[stderr]: stderr stdio line"),
        QStringLiteral("[stderr]: write(2) error line"),
        QStringLiteral("[stderr]: module stdio line"),
        QStringLiteral("[stderr]: child stderr"),
    };
    QCOMPARE(run.texts(QStringLiteral("stderr.log.enc")), expectedErr);

    QVERIFY(!appLine(run, QStringLiteral("]: [CaptureHelper]: state=2")).isEmpty());
    QVERIFY(!appLine(run, QStringLiteral("]: [Logging]: native encrypted capture ready=1")).isEmpty());
    QCOMPARE(countEndingWith(run.messages(QStringLiteral("log.txt.enc")), QStringLiteral("capture ready=1")), 1);
    // A captured line that mentions the fatal tag counts like the crash line itself.
    QVERIFY(!appLine(run, QStringLiteral("[CaptureHelper]: fatal-seen-before=0")).isEmpty());
    QVERIFY(!appLine(run, QStringLiteral("[CaptureHelper]: fatal-seen-after=1")).isEmpty());
    // A drain leaves a line without its newline with the reader: after it, the file held the
    // header and every record before the completed line, and no more.
    const qsizetype recordsBefore = expectedOut.indexOf(QStringLiteral("[stdout]: partial completed"));
    QVERIFY(!appLine(run, QStringLiteral("[CaptureHelper]: stdout-lines-after-partial=%1").arg(recordsBefore + 1))
                 .isEmpty());
}

void TestNativeLogCapture::deadReaderDoesNotHangTheWriter()
{
    const CaptureRun run = runCaptureHelper({QStringLiteral("deadreader")});
    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);

    QVERIFY(!appLine(run, QStringLiteral("[CaptureHelper]: reader-running=0")).isEmpty());
    // Every write returned in full: it went to the null device, not into a full pipe.
    QVERIFY(!appLine(run, QStringLiteral("[CaptureHelper]: written-after-reader=1048576")).isEmpty());
    const QStringList expectedOut = {session, QStringLiteral("[stdout]: before the reader ends")};
    QCOMPARE(run.texts(QStringLiteral("stdout.log.enc")), expectedOut);
    const QStringList expectedErr = {session, QStringLiteral("[stderr]: stderr still captured")};
    QCOMPARE(run.texts(QStringLiteral("stderr.log.enc")), expectedErr);
}

void TestNativeLogCapture::noDescriptorForPipes()
{
    const CaptureRun run = runCaptureHelper({QStringLiteral("nocapture")});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);

    // The session records are written whether or not the streams are captured.
    QCOMPARE(run.texts(QStringLiteral("stdout.log.enc")), QStringList{session});
    QCOMPARE(run.texts(QStringLiteral("stderr.log.enc")), QStringList{session});
    const QStringList app = run.messages(QStringLiteral("log.txt.enc"));
    QCOMPARE(countEndingWith(app, QStringLiteral("]: [Logging]: native encrypted capture ready=0")), 1);
    QCOMPARE(countEndingWith(app, QStringLiteral("]: [CaptureHelper]: state=1 segv-default=1")), 1);
    // Without the "app" channel nothing is hooked, and the failure (EMFILE) is logged once.
    QCOMPARE(countEndingWith(app, QStringLiteral("]: [FatalDiagnostic]: installation=failed windowsCode=24")), 1);
    QCOMPARE(countEndingWith(app, QStringLiteral("native_runtime_handlers=not_guaranteed")), 0);
}

void TestNativeLogCapture::unfinishedLineIsStoredWhenThePipeEnds()
{
    // A channel of its own in this process; its only write end is closed after the write.
    Capture *capture = startCapture("stdout");
    QVERIFY(capture);
    const QStringList messages =
        recordsOfLastWrite(capture, "first\nno newline at the end", QStringLiteral("stdout.log.enc"));
    QCOMPARE(messages.size(), 2);
    QVERIFY(messages.at(0).endsWith(QStringLiteral("] [stdout]: first")));
    QVERIFY(messages.at(1).endsWith(QStringLiteral("] [stdout]: no newline at the end")));
}

void TestNativeLogCapture::idleReaderSleepsUntilBytesArrive()
{
    const QSet<QString> before = threadIds();
    Capture *capture = startCapture("stderr");
    QVERIFY(capture);
    const QSet<QString> started = threadIds() - before;
    QCOMPARE(started.size(), 1);
    const QString reader = *started.cbegin();

    QTest::qWait(100); // into its wait on the empty pipe
    const qint64 switchesBefore = contextSwitches(reader);
    QVERIFY(switchesBefore >= 0);
    QTest::qWait(600);
    // A reader that looked again every 20 ms would have woken about 30 times.
    QVERIFY2(contextSwitches(reader) - switchesBefore <= 2,
             qPrintable(QStringLiteral("woken %1 times").arg(contextSwitches(reader) - switchesBefore)));

    // Bytes still wake it, and so does the end of the pipe.
    const QStringList messages = recordsOfLastWrite(capture, "after the quiet\n", QStringLiteral("stderr.log.enc"));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.at(0).endsWith(QStringLiteral("] [stderr]: after the quiet")));
}

QTEST_GUILESS_MAIN(TestNativeLogCapture)
#include "tst_nativelogcapture.moc"
