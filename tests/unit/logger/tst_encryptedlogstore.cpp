/*
 * Exercises the encrypted log store on real files: when a file is kept or rotated, what stays
 * queued when writing is impossible, and how several writers share a directory. Many tests put
 * ready-made lines into the queue and write them under the lock, which gives exact control over
 * sizes. Others go through appendEncryptedLogRecord() or start logwriter_helper, and read the
 * result back with the test key. The tests share no store: each makes its own or leaves that to a
 * helper process, and init() supplies a new directory each time.
 */
#include "logger/encryptedLogStore.h"
#include "logger/logFileLock.h"
#include "logger/logPublicKey.h"

#include "logTestKey.h"
#include "testProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QByteArray header(encryptedLogHeader, encryptedLogHeaderSize);

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened and an empty one both give an empty array, so tests that must
    // tell them apart also ask QFile::exists().
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A failed check in this function returns only from here. The calling test is marked as failed
    // but runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// A stand-in record line of an exact size; the writer never looks inside lines.
QByteArray lineOfSize(qsizetype size)
{
    // The size counts the line feed, so it must be at least 1: lineOfSize(100) is 99 letters and a
    // line feed.
    return QByteArray(size - 1, 'r') + '\n';
}

// Puts a finished line into the queue without sealing it. The byte count has to grow with the
// list, as tests compare both once the queue has been written.
void queue(EncryptedLogStore &store, const QString &source, const QByteArray &line)
{
    store.pending.append({source, line});
    store.pendingBytes += line.size();
}

// Writes the queue in the way the store expects, with the directory's lock held. The result does
// not prove that anything was written: stopsWhenTheOlderGenerationCannotGo() gets true while its
// records remain queued.
bool writeLocked(EncryptedLogStore &store)
{
    return runWithLogFileLock(store.directory, appendLockWait, [&store] { writePendingRecords(store); });
}

// The caller owns the returned process, which may still be starting. Without a key the variable is
// removed rather than left alone, because LogTestKey::install() has set it in this process and the
// helper would inherit the test key.
QProcess *startHelper(const QString &dataHome, const QStringList &arguments,
                      const std::optional<QByteArray> &publicKey = std::nullopt)
{
    auto *helper = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dataHome);
    if (publicKey)
        environment.insert("QUMO_LOG_PUBLIC_KEY", QString::fromLatin1(*publicKey));
    else
        environment.remove("QUMO_LOG_PUBLIC_KEY");
    helper->setProcessEnvironment(environment);
    helper->start(QCoreApplication::applicationDirPath() + "/logwriter_helper", arguments);
    return helper;
}

// Every line of a log file and its older generation, which must both be valid.
QList<QByteArray> recordLines(const QString &path)
{
    QList<QByteArray> lines;
    for (const QString &name : {path + ".1", path}) {
        const QByteArray content = readFile(name);
        // A generation that does not exist is no error, as most logs here have never rotated.
        if (content.isEmpty())
            continue;
        // An invalid generation discards the lines of the other one too, so a caller that expects
        // records fails instead of passing on half of them.
        if (!content.startsWith(header) || !content.endsWith('\n') || content.size() > maxEncryptedLogFileSize) {
            qWarning("invalid log file %s", qPrintable(name));
            return {};
        }
        // The last line feed is cut off before the split, which would otherwise yield an empty
        // record at the end: "a\nb\n" becomes "a\nb" and then two lines.
        lines += content.mid(header.size()).chopped(1).split('\n');
    }
    return lines;
}

} // namespace

class TestEncryptedLogStore : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls this before it creates the application object, so the key and the profile are
    // in place before anything can log.
    static void initMain() { LogTestKey::isolateProcess(); }

private slots:
    void init();
    void keepsOrRotatesExistingFiles_data();
    void keepsOrRotatesExistingFiles();
    void rotatesAtTheSizeLimit_data();
    void rotatesAtTheSizeLimit();
    void seesChangesBetweenRecords_data();
    void seesChangesBetweenRecords();
    void replacesTheOlderGeneration();
    void stopsWhenTheOlderGenerationCannotGo();
    void writesEachSourceToItsFile();
    void dropsTheOldestBeyondTheQueueLimit();
    void appendGivesUpOnAHeldLock();
    void flushWithoutADirectoryKeepsTheQueue();
    void removesPlainTextLogsOfEarlierVersions();
    void twoProcessesShareTheDirectory();
    void sealsWithTheConfiguredKey_data();
    void sealsWithTheConfiguredKey();

private:
    std::unique_ptr<QTemporaryDir> m_directory;
    QString path(const QString &name) const { return m_directory->path() + '/' + name; }
};

void TestEncryptedLogStore::init()
{
    // Qt Test runs init() before each data row as well, so rows never see each other's files.
    // Assigning the new directory deletes the previous one.
    m_directory = std::make_unique<QTemporaryDir>(TestProfile::root() + "/store-XXXXXX");
    QVERIFY(m_directory->isValid());
}

void TestEncryptedLogStore::keepsOrRotatesExistingFiles_data()
{
    // Each row gives the content found on disk and whether it must be moved to ".1". A file is
    // continued when it is empty, or when it starts with the full header and ends in a line feed.
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<bool>("rotated");
    QTest::newRow("header only") << header << false;
    QTest::newRow("header and a record") << header + "{\"data\":\"x\"}\n" << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("one byte") << QByteArray("{") << true;
    QTest::newRow("43 bytes of the header") << header.left(43) << true;
    // The replacement keeps the length, so a check of the size alone would not notice the
    // different header.
    QTest::newRow("another header") << QByteArray(header).replace("\"version\":1", "\"version\":2") << true;
    // Appending here would join the new record to the partial one and spoil both.
    QTest::newRow("no final line feed") << header + "{\"data\":\"partial" << true;
}

void TestEncryptedLogStore::keepsOrRotatesExistingFiles()
{
    QFETCH(QByteArray, existing);
    QFETCH(bool, rotated);
    writeFile(path("stdout.log.enc"), existing);
    EncryptedLogStore store;
    store.directory = m_directory->path();
    const QByteArray line = lineOfSize(100);
    queue(store, "stdout", line);
    QVERIFY(writeLocked(store));
    QVERIFY(store.pending.isEmpty());
    QCOMPARE(store.pendingBytes, 0);
    if (rotated) {
        // Rotation preserves the damaged content byte for byte, and the new record starts a file
        // of its own.
        QCOMPARE(readFile(path("stdout.log.enc.1")), existing);
        QCOMPARE(readFile(path("stdout.log.enc")), header + line);
    } else {
        QVERIFY(!QFile::exists(path("stdout.log.enc.1")));
        // An empty file receives the header first, while a valid one is extended and gets no
        // second header.
        QCOMPARE(readFile(path("stdout.log.enc")), (existing.isEmpty() ? header : existing) + line);
    }
    // The lock is a range lock on the file, not something written into it, so the file stays
    // empty.
    QCOMPARE(QFileInfo(path("encrypted-logs.lock")).size(), 0);
}

void TestEncryptedLogStore::rotatesAtTheSizeLimit_data()
{
    QTest::addColumn<int>("lineSize");
    QTest::addColumn<bool>("rotated");
    // The file already holds 2097100 bytes. With 52 more it reaches 2097152, which is the limit
    // itself and still allowed, and with 53 it would be one byte over.
    QTest::newRow("fills the file exactly") << 52 << false;
    QTest::newRow("one byte too many") << 53 << true;
}

void TestEncryptedLogStore::rotatesAtTheSizeLimit()
{
    QFETCH(int, lineSize);
    QFETCH(bool, rotated);
    // The header is subtracted so that the file as a whole, not its one record, has the chosen
    // size.
    const QByteArray existing = header + lineOfSize(2097100 - header.size());
    QCOMPARE(existing.size(), 2097100);
    writeFile(path("log.txt.enc"), existing);
    EncryptedLogStore store;
    store.directory = m_directory->path();
    queue(store, "app", lineOfSize(lineSize));
    QVERIFY(writeLocked(store));
    QVERIFY(store.pending.isEmpty());
    if (rotated) {
        QCOMPARE(QFileInfo(path("log.txt.enc.1")).size(), 2097100);
        // The record that did not fit is not split: the new file holds the header and the complete
        // line.
        QCOMPARE(QFileInfo(path("log.txt.enc")).size(), header.size() + lineSize);
    } else {
        QCOMPARE(QFileInfo(path("log.txt.enc")).size(), maxEncryptedLogFileSize);
    }
}

void TestEncryptedLogStore::seesChangesBetweenRecords_data()
{
    // What happens to the file between two records, and what the second record finds.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("rotated");
    QTest::newRow("deleted") << "delete" << false;
    QTest::newRow("moved away") << "move" << false;
    QTest::newRow("replaced by a moved file") << "replace" << true;
    QTest::newRow("emptied in place") << "truncate" << false;
    QTest::newRow("a partial line appended") << "append" << true;
}

void TestEncryptedLogStore::seesChangesBetweenRecords()
{
    QFETCH(QString, change);
    QFETCH(bool, rotated);
    // One store makes both writes, so anything it remembers about the file from the first must not
    // mislead the second.
    EncryptedLogStore store;
    store.directory = m_directory->path();
    const QByteArray first = lineOfSize(80);
    const QByteArray second = lineOfSize(90);
    queue(store, "app", first);
    QVERIFY(writeLocked(store));
    QCOMPARE(readFile(path("log.txt.enc")), header + first);

    QByteArray before;
    if (change == "delete") {
        QVERIFY(QFile::remove(path("log.txt.enc")));
    } else if (change == "move") {
        QVERIFY(QFile::rename(path("log.txt.enc"), path("moved")));
    } else if (change == "replace") {
        before = "damaged";
        writeFile(path("elsewhere"), before);
        // QFile::rename() refuses to overwrite an existing file, whereas the system call replaces
        // it in one step. The path then names a different file, one without a valid header.
        QCOMPARE(::rename(QFile::encodeName(path("elsewhere")).constData(),
                          QFile::encodeName(path("log.txt.enc")).constData()),
                 0);
    } else if (change == "truncate") {
        // Truncation keeps the same file under the same name, so only its size shows the change.
        writeFile(path("log.txt.enc"), QByteArray());
    } else {
        // The expected older generation is the first record plus the partial line, because the
        // file is rotated whole and not repaired.
        before = header + first + "{\"data\":\"partial";
        QFile file(path("log.txt.enc"));
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("{\"data\":\"partial") > 0);
    }
    queue(store, "app", second);
    QVERIFY(writeLocked(store));
    QVERIFY(store.pending.isEmpty());
    // All five changes end alike: the second record stands alone after a fresh header. They differ
    // in whether something was left to rotate.
    QCOMPARE(readFile(path("log.txt.enc")), header + second);
    if (rotated)
        QCOMPARE(readFile(path("log.txt.enc.1")), before);
    else
        QVERIFY(!QFile::exists(path("log.txt.enc.1")));
    if (change == "move")
        QCOMPARE(readFile(path("moved")), header + first);
}

void TestEncryptedLogStore::replacesTheOlderGeneration()
{
    // Ten bytes of header make the file invalid and force a rotation, although ".1" is already
    // taken. Only one older generation is kept, so its former content is lost.
    writeFile(path("log.txt.enc"), header.left(10));
    writeFile(path("log.txt.enc.1"), "previous generation");
    EncryptedLogStore store;
    store.directory = m_directory->path();
    queue(store, "app", lineOfSize(60));
    QVERIFY(writeLocked(store));
    QCOMPARE(readFile(path("log.txt.enc.1")), header.left(10));
    QCOMPARE(readFile(path("log.txt.enc")), header + lineOfSize(60));
}

void TestEncryptedLogStore::stopsWhenTheOlderGenerationCannotGo()
{
    // A non-empty directory where ".1" should be cannot be removed.
    QVERIFY(QDir().mkpath(path("log.txt.enc.1/keep")));
    // The damaged file cannot be appended to, and it cannot be moved away while ".1" is blocked,
    // so the writer has to stop without touching it.
    writeFile(path("log.txt.enc"), "damaged");
    EncryptedLogStore store;
    store.directory = m_directory->path();
    queue(store, "app", lineOfSize(60));
    queue(store, "stderr", lineOfSize(70));
    QVERIFY(writeLocked(store));
    QCOMPARE(store.pending.size(), 2);
    // 60 and 70 bytes: the count still covers both lines, including the stderr one that had a
    // usable file of its own.
    QCOMPARE(store.pendingBytes, 130);
    QCOMPARE(readFile(path("log.txt.enc")), QByteArray("damaged"));
    QVERIFY(!QFile::exists(path("stderr.log.enc"))); // later records wait behind the first
}

void TestEncryptedLogStore::writesEachSourceToItsFile()
{
    EncryptedLogStore store;
    store.directory = m_directory->path();
    // The sources are in the same order as the file names below and as encryptedLogSources(),
    // since the loop pairs them by index.
    for (const char *source : {"app", "kernel", "stdout", "stderr"})
        appendEncryptedLogRecord(store, source, QStringLiteral("record of %1").arg(source));
    QVERIFY(store.pending.isEmpty());
    const QStringList files = {"log.txt.enc", "kernel.log.enc", "stdout.log.enc", "stderr.log.enc"};
    for (int i = 0; i < files.size(); ++i) {
        const QString source = encryptedLogSources().at(i);
        QCOMPARE(LogTestKey::messagesIn(store.directory, files.at(i)), QStringList("record of " + source));
        const QList<QByteArray> lines = recordLines(path(files.at(i)));
        QCOMPARE(lines.size(), 1);
        // The source is readable in the record line itself, outside the sealed data.
        QCOMPARE(QJsonDocument::fromJson(lines.first()).object().value("source").toString(), source);
    }

    // A record of another source cannot be made; it is counted and noted at once.
    appendEncryptedLogRecord(store, "network", "not a source");
    QCOMPARE(store.droppedRecords, 0);
    // The note goes to the app file, whatever source the dropped record named.
    QCOMPARE(LogTestKey::messagesIn(store.directory),
             (QStringList{"record of app", "[Logging]: dropped 1 records while encrypted storage was unavailable"}));
}

void TestEncryptedLogStore::dropsTheOldestBeyondTheQueueLimit()
{
    // With no directory set, appending only queues: it does not look for a directory by itself, as
    // flushPendingRecords() does.
    EncryptedLogStore store;
    const QString padding(10000, QLatin1Char('p'));
    for (int i = 0; i < 100; ++i)
        appendEncryptedLogRecord(store, "app", QStringLiteral("queued %1 %2").arg(i).arg(padding));
    QVERIFY(store.pendingBytes <= maxPendingLogBytes);
    // The queue must also stay nearly full, which shows that no more was dropped than needed. The
    // margin of 20000 bytes leaves room for one line, whose 10000 characters grow by a third in
    // Base64.
    QVERIFY(store.pendingBytes > maxPendingLogBytes - 20000);
    const qint64 dropped = store.droppedRecords;
    QVERIFY(dropped > 0);
    // A record is either still queued or counted as dropped, so none vanishes silently.
    QCOMPARE(store.pending.size() + dropped, 100);

    store.directory = m_directory->path();
    QVERIFY(writeLocked(store));
    QCOMPARE(store.droppedRecords, 0);
    const QStringList messages = LogTestKey::messagesIn(store.directory);
    // The note about the loss is one message more than the records kept. If 60 were dropped, 40
    // records and the note make 41.
    QCOMPARE(messages.size(), 101 - dropped);
    QCOMPARE(messages.first(),
             QStringLiteral("[Logging]: dropped %1 records while encrypted storage was unavailable").arg(dropped));
    for (int i = 1; i < messages.size(); ++i)
        QCOMPARE(messages.at(i), QStringLiteral("queued %1 %2").arg(dropped + i - 1).arg(padding));
}

void TestEncryptedLogStore::appendGivesUpOnAHeldLock()
{
    EncryptedLogStore store;
    store.directory = m_directory->path();
    // Another writer holds the first byte of the lock file.
    const int other = ::open(QFile::encodeName(path("encrypted-logs.lock")).constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(other >= 0);
    // Zeroing matters beyond the start offset: F_OFD_SETLK requires l_pid to be 0.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    // A lock of this kind belongs to the open file and not to the process, so it also blocks the
    // store in this same process. Two classic fcntl locks of one process would not conflict.
    QCOMPARE(fcntl(other, F_OFD_SETLK, &lock), 0);

    QElapsedTimer timer;
    timer.start();
    appendEncryptedLogRecord(store, "app", "while locked");
    // The append must really wait for the lock before it gives up. Only the lower bound is
    // checked, because a busy machine can delay the return.
    QVERIFY(timer.elapsed() >= 45);
    QCOMPARE(store.pending.size(), 1);
    QVERIFY(!QFile::exists(path("log.txt.enc")));

    ::close(other);
    // Closing the descriptor released the lock. This append writes the queued record first and
    // then its own, so the order of logging is kept.
    appendEncryptedLogRecord(store, "app", "after the lock");
    QVERIFY(store.pending.isEmpty());
    QCOMPARE(LogTestKey::messagesIn(store.directory), (QStringList{"while locked", "after the lock"}));
}

void TestEncryptedLogStore::flushWithoutADirectoryKeepsTheQueue()
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    writeFile(path("plain-file"), "x");
    // The parent of this path is a plain file, so the directory can neither exist nor be created.
    qputenv("XDG_DATA_HOME", QFile::encodeName(path("plain-file/below")));
    EncryptedLogStore store;
    appendEncryptedLogRecord(store, "app", "kept");
    // value(0) gives an empty entry instead of failing if nothing was queued.
    const QByteArray line = store.pending.value(0).line;
    flushPendingRecords(store);
    // Restored before the first check, since a failed check leaves the function and later tests
    // would inherit the broken path.
    qputenv("XDG_DATA_HOME", dataHome);
    QVERIFY(store.directory.isEmpty());
    QCOMPARE(store.pending.size(), 1);
    QCOMPARE(store.pending.first().line, line);
    QCOMPARE(store.pendingBytes, line.size());

    // Once the directory can be made, the flush resolves it and writes the queue.
    flushPendingRecords(store);
    QCOMPARE(store.directory, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QVERIFY(store.pending.isEmpty());
    // This is the data directory of the whole test process, not the one from init(), so the exact
    // comparison also relies on no other test writing its app log there.
    QCOMPARE(LogTestKey::messagesIn(store.directory), QStringList("kept"));
}

void TestEncryptedLogStore::removesPlainTextLogsOfEarlierVersions()
{
    const QStringList legacy = {"log.txt", "kernel.log", "stdout.log", "stderr.log"};
    for (const QString &name : legacy)
        writeFile(path(name), "plain text of an earlier version");
    writeFile(path("other.log"), "not ours");
    EncryptedLogStore store;
    store.directory = m_directory->path();
    // One record for one source is enough to remove the plain files of all four.
    appendEncryptedLogRecord(store, "stderr", "first write");
    for (const QString &name : legacy)
        QVERIFY2(!QFile::exists(path(name)), qPrintable(name));
    QVERIFY(QFile::exists(path("other.log")));

    // A file that appears later, written or moved in, is gone after the next record; so is
    // one in a directory that took the place of the first.
    appendEncryptedLogRecord(store, "stderr", "quiet directory");
    writeFile(path("log.txt"), "written by an earlier version still running");
    appendEncryptedLogRecord(store, "stderr", "after a write");
    QVERIFY(!QFile::exists(path("log.txt")));
    writeFile(path("other.log"), "moved in");
    // Here the file arrives by a rename, without being created or written under its new name.
    QVERIFY(QFile::rename(path("other.log"), path("stdout.log")));
    appendEncryptedLogRecord(store, "stderr", "after a move");
    QVERIFY(!QFile::exists(path("stdout.log")));
    const QString moved = m_directory->path() + QStringLiteral("-moved");
    // The store still holds the old path, which now leads to a different directory. It must follow
    // the path and not the directory it used before.
    QVERIFY(QDir().rename(m_directory->path(), moved));
    QVERIFY(QDir().mkpath(m_directory->path()));
    writeFile(path("kernel.log"), "in the new directory");
    appendEncryptedLogRecord(store, "stderr", "in the new directory");
    QVERIFY(!QFile::exists(path("kernel.log")));
    // The earlier stderr records went away with the renamed directory, so only this one is found.
    QCOMPARE(LogTestKey::messagesIn(store.directory, "stderr.log.enc"), QStringList("in the new directory"));
    // The lock is taken on the new directory's own lock file, which every writer would use.
    QVERIFY(QFile::exists(path("encrypted-logs.lock")));
    QVERIFY(QFile::remove(path("encrypted-logs.lock")));
    appendEncryptedLogRecord(store, "stderr", "lock file deleted");
    QVERIFY(QFile::exists(path("encrypted-logs.lock")));
    // The temporary directory object deletes only its own path, so the renamed one has to be
    // removed here.
    QVERIFY(QDir(moved).removeRecursively());
}

void TestEncryptedLogStore::twoProcessesShareTheDirectory()
{
    // About 3.4 MB in all: the app file rotates once and no record leaves both generations.
    const int records = 1000;
    std::unique_ptr<QProcess> first(startHelper(m_directory->path(), {"write", QString::number(records), "1000", "A"},
                                                LogTestKey::publicKeyBase64()));
    std::unique_ptr<QProcess> second(startHelper(m_directory->path(), {"write", QString::number(records), "1000", "B"},
                                                 LogTestKey::publicKeyBase64()));
    // Both helpers are already running at this point, so waiting for the first does not keep the
    // second from competing with it.
    for (QProcess *helper : {first.get(), second.get()}) {
        QVERIFY(helper->waitForFinished(120000));
        QCOMPARE(helper->exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper->exitCode(), 0);
    }
    const QString directory = m_directory->path() + "/qumo/qumo";
    // Of the 3.4 MB, one file takes about 2.1 MB and the remaining 1.3 MB fit into its successor,
    // hence a single rotation.
    QVERIFY(QFile::exists(directory + "/log.txt.enc.1"));
    const QList<QByteArray> lines = recordLines(directory + "/log.txt.enc");
    QVERIFY(!lines.isEmpty());

    // The pattern requires the exact padding up to the end of the message, so a shortened or
    // merged record does not match and fails the check in the loop.
    const QRegularExpression record(QStringLiteral(R"(\]: \[Helper\]: ([AB]) (\d+) \.{1000}$)"));
    QHash<QString, int> next{{"A", 0}, {"B", 0}};
    int others = 0;
    for (const QByteArray &line : lines) {
        const QString message =
            QJsonDocument::fromJson(LogTestKey::openRecordLine(line)).object().value("message").toString();
        QVERIFY2(!message.isEmpty(), "a line did not open");
        const QRegularExpressionMatch match = record.match(message);
        if (!match.hasMatch()) {
            QVERIFY2(message.endsWith("[Helper]: before the application object"), qPrintable(message.left(200)));
            ++others;
            continue;
        }
        // Each writer's records arrive whole, once and in its order.
        QCOMPARE(match.captured(2).toInt(), next[match.captured(1)]++);
    }
    QCOMPARE(next.value("A"), records);
    QCOMPARE(next.value("B"), records);
    // Each helper logs one line before its application object exists, and those are the only other
    // records.
    QCOMPARE(others, 2);
}

void TestEncryptedLogStore::sealsWithTheConfiguredKey_data()
{
    // An absent key means that the variable is not set at all. An empty identifier marks a key the
    // logger must refuse.
    QTest::addColumn<std::optional<QByteArray>>("publicKey");
    QTest::addColumn<QByteArray>("keyId");
    QTest::newRow("built-in key") << std::optional<QByteArray>() << QByteArray("be1933a88dbdf60b");
    QTest::newRow("test key") << std::optional<QByteArray>(LogTestKey::publicKeyBase64())
                              << logKeyIdentifier(LogTestKey::publicKey());
    QTest::newRow("low-order key") << std::optional<QByteArray>(QByteArray(32, '\0').toBase64()) << QByteArray();
    QTest::newRow("not Base64") << std::optional<QByteArray>(QByteArray("not*base64*at*all")) << QByteArray();
    // This is valid Base64 but decodes to 31 bytes, one less than a public key has.
    QTest::newRow("short key") << std::optional<QByteArray>(QByteArray(31, 'k').toBase64()) << QByteArray();
}

void TestEncryptedLogStore::sealsWithTheConfiguredKey()
{
    QFETCH(std::optional<QByteArray>, publicKey);
    QFETCH(QByteArray, keyId);
    std::unique_ptr<QProcess> helper(startHelper(m_directory->path(), {"write", "3", "10", "K"}, publicKey));
    QVERIFY(helper->waitForFinished(30000));
    // The helper ends normally even with an unusable key, so failing to log does not fail the
    // program.
    QCOMPARE(helper->exitCode(), 0);
    const QString directory = m_directory->path() + "/qumo/qumo";
    const QList<QByteArray> lines = recordLines(directory + "/log.txt.enc");
    if (keyId.isEmpty()) {
        // Every record is dropped; not even the note about them can be written.
        QVERIFY(lines.isEmpty());
        // recordLines() is also empty for an invalid file, so the listing is what proves that no
        // log or older generation was created.
        QVERIFY(QDir(directory).entryList({"*.enc*"}, QDir::Files).isEmpty());
        return;
    }
    // Three requested records and the one logged before the application object.
    QCOMPARE(lines.size(), 4);
    for (const QByteArray &line : lines) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        QCOMPARE(object.value("key_id").toString().toLatin1(), keyId);
        QCOMPARE(QByteArray::fromBase64(object.value("data").toString().toLatin1()).isEmpty(), false);
    }
}

QTEST_GUILESS_MAIN(TestEncryptedLogStore)
#include "tst_encryptedlogstore.moc"
