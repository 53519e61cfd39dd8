/*
 * Checks that lines from both log streams and from Qt's message functions reach the encrypted app
 * log in the exact format, and that secrets do not. Most slots log in this process and read the
 * records back, often just the last one, so they share one log directory and the process-wide
 * store. The handler is installed twice: before the application object, when records can only
 * wait, and in initTestCase, which gives the store its directory. Console silence and decrypted
 * output are checked through separate programs.
 */
#include "logger/encryptedLogStore.h"
#include "logger/logMessageHandler.h"
#include "logger/logger.h"
#include "logger/sensitiveValueRegistry.h"

#include "logTestKey.h"
#include "testProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

QString logDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QStringList appMessages()
{
    return LogTestKey::messagesIn(logDirectory());
}

// With no messages the index is -1 and value() returns an empty string, so the caller's comparison
// fails instead of the list access asserting.
QString lastAppMessage()
{
    return appMessages().value(appMessages().size() - 1);
}

QString prefixPattern()
{
    return QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z pid=%1\] )")
        .arg(QCoreApplication::applicationPid());
}

// A stream line as the format defines it, for the given call site.
QString expectedStreamLineTail(const std::source_location &site, const QString &text)
{
    // The text is appended after the arg() calls, because a %1 inside it would otherwise be open
    // to being filled in as a placeholder.
    return QStringLiteral("[%1:%2] [%3]: ")
               .arg(QString::fromUtf8(site.file_name()))
               .arg(site.line())
               .arg(QString::fromUtf8(site.function_name()))
        + text;
}

// A failed check here returns from this helper only; the test is marked as failed, but the calling
// slot goes on.
void verifyStreamLine(const QString &line, const std::source_location &site, const QString &text)
{
    const QRegularExpressionMatch prefix = QRegularExpression(prefixPattern()).match(line);
    QVERIFY2(prefix.hasMatch(), qPrintable(line));
    QCOMPARE(line.mid(prefix.capturedLength()), expectedStreamLineTail(site, text));
}

} // namespace

class TestLogStreams : public QObject
{
    Q_OBJECT

public:
    static void initMain()
    {
        LogTestKey::isolateProcess();
        // As start-up does: once before the application object exists, once after.
        installLogMessageHandler();
        // The store has no directory yet, so this record waits in memory until initTestCase
        // installs the handler again.
        Logger() << "[Test]: queued before the application object";
    }

private slots:
    void initTestCase();
    void streamLinesCarryTheCallSite_data();
    void streamLinesCarryTheCallSite();
    void bothStreamTypesWriteTheSameLine();
    void formatsQtMessages_data();
    void formatsQtMessages();
    void qtMessagesReachTheLog();
    void dropsLinesWhileLogging();
    void printsNothingToTheConsole();
    void secretsNeverReachTheLogDirectory();
};

void TestLogStreams::initTestCase()
{
    QVERIFY(encryptedLogStore().directory.isEmpty());
    installLogMessageHandler();
    QCOMPARE(encryptedLogStore().directory, logDirectory());
    QVERIFY(appMessages().first().endsWith("[Test]: queued before the application object"));
}

void TestLogStreams::streamLinesCarryTheCallSite_data()
{
    // Selects a statement in the switch below, since a call site can only be captured where the
    // code stands, not stored in a table.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing inserted") << 0 << "";
    // 9000000000 does not fit in 32 bits and 18446744073709551615 is the largest unsigned 64-bit
    // value, so a narrowing or signed conversion would change the text.
    QTest::newRow("values") << 1 << "s=std n=-7 ll=9000000000 ul=42 ull=18446744073709551615 b=1/0";
    QTest::newRow("QString as UTF-8") << 2 << "Ж中😀 and é";
    QTest::newRow("placeholders stay") << 3 << "%1 and %2 stay";
    // 0xC3 opens a two-byte sequence but 0x28 is a plain parenthesis, so only 0xC3 becomes U+FFFD;
    // 0xFF is never valid in UTF-8 and becomes another.
    QTest::newRow("invalid UTF-8") << 4 << "bad \uFFFD(\uFFFD end";
}

void TestLogStreams::streamLinesCarryTheCallSite()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    std::source_location site;
    switch (kind) {
    case 0:
        // Assignment binds tighter than the comma, so the site is stored first and the log
        // statement runs next. current() and Logger() have to stay on one source line, or the line
        // numbers differ.
        site = std::source_location::current(), Logger();
        break;
    case 1:
        site = std::source_location::current(), Logger() << "s=" << std::string("std") << " n=" << -7 << " ll="
                                                          << 9000000000LL << " ul=" << 42UL << " ull="
                                                          << 18446744073709551615ULL << " b=" << true << '/'
                                                          << false;
        break;
    case 2:
        site = std::source_location::current(), Logger() << QStringLiteral("Ж中😀") << " and " << QString("é");
        break;
    case 3:
        site = std::source_location::current(), Logger() << "%1 and %2 stay";
        break;
    case 4:
        site = std::source_location::current(), Logger() << "bad \xC3\x28" << "\xFF end";
        break;
    }
    verifyStreamLine(lastAppMessage(), site, expected);
}

void TestLogStreams::bothStreamTypesWriteTheSameLine()
{
    // Both statements share a line so that the captured line number is the one the stream reports.
    const auto debugSite = std::source_location::current(); AppDebugStream() << "[Test]: same";
    verifyStreamLine(lastAppMessage(), debugSite, "[Test]: same");
    const auto loggerSite = std::source_location::current(); Logger() << "[Test]: same";
    verifyStreamLine(lastAppMessage(), loggerSite, "[Test]: same");
}

void TestLogStreams::formatsQtMessages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<QString>("expected");
    QTest::newRow("warning without context")
        << int(QtWarningMsg) << false << "[Qt type=warning category=default] [<unknown>:0] [<unknown>]: text %1";
    QTest::newRow("debug with context")
        << int(QtDebugMsg) << true << "[Qt type=debug category=qumo.test] [file.cpp:12] [void f()]: text %1";
    QTest::newRow("critical") << int(QtCriticalMsg) << true
                              << "[Qt type=critical category=qumo.test] [file.cpp:12] [void f()]: text %1";
    QTest::newRow("fatal") << int(QtFatalMsg) << true
                           << "[Qt type=fatal category=qumo.test] [file.cpp:12] [void f()]: text %1";
    QTest::newRow("info") << int(QtInfoMsg) << true
                          << "[Qt type=info category=qumo.test] [file.cpp:12] [void f()]: text %1";
    QTest::newRow("outside the known types")
        << 7 << true << "[Qt type=unknown category=qumo.test] [file.cpp:12] [void f()]: text %1";
}

void TestLogStreams::formatsQtMessages()
{
    QFETCH(int, type);
    QFETCH(bool, withContext);
    QFETCH(QString, expected);
    const QMessageLogContext context = withContext ? QMessageLogContext("file.cpp", 12, "void f()", "qumo.test")
                                                   : QMessageLogContext();
    // Called directly, so the fatal row only writes its line; a real qFatal would end the process.
    qtMessageHandler(QtMsgType(type), context, QStringLiteral("text %1"));
    const QString line = lastAppMessage();
    const QRegularExpressionMatch prefix = QRegularExpression(prefixPattern()).match(line);
    QVERIFY2(prefix.hasMatch(), qPrintable(line));
    QCOMPARE(line.mid(prefix.capturedLength()), expected);
}

void TestLogStreams::qtMessagesReachTheLog()
{
    qWarning("[Test]: a Qt warning %d", 5);
    // The pattern stops at the opening bracket because Qt builds may leave file and line out of
    // the message context.
    QVERIFY2(lastAppMessage().contains("[Qt type=warning category=default] ["), qPrintable(lastAppMessage()));
    QVERIFY(lastAppMessage().endsWith("]: [Test]: a Qt warning 5"));
}

void TestLogStreams::dropsLinesWhileLogging()
{
    const QStringList before = appMessages();
    const qint64 dropped = encryptedLogStore().droppedRecords;
    // Set by hand to imitate a log call made from inside logging. The streams, the Qt handler and
    // the installation must all return without a record.
    loggingInProgress() = true;
    Logger() << "[Test]: inside another log statement";
    AppDebugStream() << "[Test]: inside another log statement";
    qWarning("[Test]: inside the handler");
    installLogMessageHandler();
    // Reset before the checks: a failing QCOMPARE leaves the slot at once, and a flag left set
    // would silence later logging in this process.
    loggingInProgress() = false;
    QCOMPARE(appMessages(), before);
    // The lines vanish without raising the dropped count or waiting in pending.
    QCOMPARE(encryptedLogStore().droppedRecords, dropped);
    QVERIFY(encryptedLogStore().pending.isEmpty());
}

void TestLogStreams::printsNothingToTheConsole()
{
    QTemporaryDir data(TestProfile::root() + "/console-XXXXXX");
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Sends the helper's data location into the temporary directory, where Qt adds organisation
    // and application name, hence qumo/qumo below.
    environment.insert("XDG_DATA_HOME", data.path());
    helper.setProcessEnvironment(environment);
    helper.start(QCoreApplication::applicationDirPath() + "/logwriter_helper", {"console"});
    QVERIFY(helper.waitForFinished(30000));
    QCOMPARE(helper.exitCode(), 0);
    QCOMPARE(helper.readAllStandardOutput(), QByteArray());
    QCOMPARE(helper.readAllStandardError(), QByteArray());
    const QStringList messages = LogTestKey::messagesIn(data.path() + "/qumo/qumo");
    // Eight messages for the eight texts below: the count rules out extra lines, the loop missing
    // ones.
    QCOMPARE(messages.size(), 8);
    for (const char *text : {"before the application object", "logger line 1", "debug stream line", "qt debug",
                             "qt info", "qt warning", "qt critical", "category debug"})
        QVERIFY2(!messages.filter(text).isEmpty(), text);
    QVERIFY(!messages.filter("category=qumo.helper").isEmpty());
}

void TestLogStreams::secretsNeverReachTheLogDirectory()
{
    const QString password = QStringLiteral("Hunter2-Secret");
    const QString uuid = QStringLiteral("4f1c2a7e-93b5-4a3c-9d7e-1b2c3d4e5f60");
    const QString token = QStringLiteral("tok_9f8e7d6c5b4a");
    // Registers the server, uuid and password. The token is left out, so it can only disappear
    // through the Bearer and token= patterns.
    registerSensitiveValues(QJsonDocument::fromJson(QStringLiteral(R"([{"type":"vless","server":"edge7.example.net",
        "uuid":"%1","transport":{"password":"%2"}}])").arg(uuid, password).toUtf8()).array());

    Logger() << "[Secrets]: plain " << password;
    Logger() << "[Secrets]: upper case " << password.toUpper();
    Logger() << "[Secrets]: key=value password=" << password << "&next=1";
    Logger() << "[Secrets]: json {\"password\":\"" << password << "\",\"uuid\":\"" << uuid << "\"}";
    AppDebugStream() << "[Secrets]: link vless://" << uuid << "@edge7.example.net:443?security=reality#n1";
    Logger() << "[Secrets]: header Authorization: Bearer " << token;
    Logger() << "[Secrets]: query ?token=" << token << " and access_token=" << token;
    qWarning() << "[Secrets]: through Qt" << password << uuid;
    Logger() << "[Secrets]: connected to 203.0.113.7 and 2001:db8::7";

    const QString keyFile = LogTestKey::writeSecretKeyFile();
    QProcess decrypt;
    decrypt.start(LogTestKey::logDecryptProgram(), {"--key-file", keyFile, logDirectory()});
    QVERIFY(decrypt.waitForFinished(30000));
    QCOMPARE(decrypt.exitCode(), 0);
    QCOMPARE(decrypt.readAllStandardError(), QByteArray());
    const QString output = QString::fromUtf8(decrypt.readAllStandardOutput());
    QVERIFY(output.contains("[Secrets]: plain [redacted]"));
    QVERIFY(output.contains("[Secrets]: link [redacted VPN URI]"));
    QVERIFY(output.contains("[Secrets]: connected to [redacted address] and [redacted address]"));
    // All nine statements must still be there; otherwise a lost line would pass as a secret that
    // was removed.
    QCOMPARE(output.count("[Secrets]: "), 9);
    for (const QString &secret : {password, uuid, token, QStringLiteral("edge7.example.net"),
                                  QStringLiteral("203.0.113.7"), QStringLiteral("2001:db8::7")})
        QVERIFY2(!output.contains(secret, Qt::CaseInsensitive), qPrintable(secret.left(3)));

    // Nor anywhere in the files themselves.
    for (const QFileInfo &file : QDir(logDirectory()).entryInfoList(QDir::Files)) {
        QFile content(file.filePath());
        QVERIFY(content.open(QIODevice::ReadOnly));
        const QByteArray bytes = content.readAll();
        // The raw bytes are searched too, because a record line also has members outside its
        // encrypted data, such as key_id and source.
        for (const QString &secret : {password, uuid, token})
            QVERIFY(!bytes.contains(secret.toUtf8()));
    }
}

QTEST_GUILESS_MAIN(TestLogStreams)
#include "tst_logstreams.moc"
