/*
 * Tests how encrypted log files are collected into a gzip-compressed tar archive, from single
 * record lines up to the framing bytes. Most cases write log files into the store's own directory,
 * call collectEncryptedLogArchive and read the result back through ArchiveTools; others call
 * makeTarHeader, buildLogArchive and gzipCompress directly and compare bytes. The directory is
 * shared state: init clears the log files before each test function and data row, and initTestCase
 * must first have made the store settle on its directory. The last test removes that directory and
 * changes the environment for a while.
 */
#include "utils/utils.h"

#include "logger/encryptedLogStore.h"

#include "archiveTools.h"
#include "testProfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <stdexcept>

namespace {

// Built with an explicit size, so the length does not depend on a terminating NUL.
const QByteArray header(encryptedLogHeader, encryptedLogHeaderSize);

QString logDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The ".1" file is the older generation of the same log and is collected too, so it has to go as
// well.
void removeLogFiles()
{
    for (const QString &name : encryptedLogFileNames()) {
        QFile::remove(logDirectory() + '/' + name);
        QFile::remove(logDirectory() + '/' + name + ".1");
    }
}

void writeLogFile(const QString &name, const QByteArray &content)
{
    QFile file(logDirectory() + '/' + name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// A record line of exactly `size` bytes: blanks after the opening brace make up the rest.
QByteArray recordLineOfSize(const QString &source, qsizetype size)
{
    // Every 3 bytes of data are 4 characters of Base64.
    const qsizetype framing = ArchiveTools::recordLine(source, 0).size();
    // Dividing first keeps the data a multiple of 3 bytes, so there is no padding and at most 3
    // blanks are missing. For "kernel" the framing is 58 bytes: a size of 100 gives 42 / 4 * 3 =
    // 30 data bytes, a line of 98 bytes and 2 blanks.
    const int dataBytes = int((size - framing) / 4 * 3);
    QByteArray line = ArchiveTools::recordLine(source, dataBytes);
    // Position 1 is just inside the brace, where JSON allows blanks, so the record stays valid.
    line.insert(1, QByteArray(size - line.size(), ' '));
    return line;
}

// Python's tarfile, the reader the service is known to use, when it is installed.
void checkWithPython(const QByteArray &archive, const QStringList &members)
{
    // Without python3 the check passes silently; the tar comparison next to each call still
    // stands.
    bool available = false;
    const QStringList names = ArchiveTools::pythonTarMembers(archive, &available);
    if (available)
        QCOMPARE(names, members);
}

} // namespace

class TestLogArchive : public QObject
{
    Q_OBJECT
    QUMO_TEST_INIT_MAIN

private slots:
    void initTestCase();
    void init() { removeLogFiles(); }
    void recordLines_data();
    void recordLines();
    void filesInOrderWithTheirGenerations();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void nothingValidGivesNoArchive();
    void tarHeaderFields();
    void longNamesAreCut();
    void gzipFraming_data();
    void gzipFraming();
    void appDataPaths();
};

void TestLogArchive::initTestCase()
{
    flushPendingRecords(); // the store knows its directory from here on
    QVERIFY(!encryptedLogStore().directory.isEmpty());
    // The tests write to logDirectory() while the collector works with the store, so both have to
    // mean the same place.
    QCOMPARE(encryptedLogStore().directory, logDirectory());
}

void TestLogArchive::recordLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("kept");

    const QByteArray valid = ArchiveTools::recordLine("stdout");
    QTest::newRow("valid") << valid << true;
    // These two rows fix the lower limit for the data: 48 decoded bytes are enough, 47 are not.
    QTest::newRow("48 bytes of data") << ArchiveTools::recordLine("stdout", 48) << true;
    QTest::newRow("47 bytes of data") << ArchiveTools::recordLine("stdout", 47) << false;
    // The only brace is the opening one, so this adds a member to an otherwise valid record.
    // Exactly the three known members are accepted.
    QTest::newRow("fourth member") << QByteArray(valid).replace("{", "{\"extra\":1,") << false;
    QTest::newRow("two members") << QByteArray("{\"key_id\":\"0123456789abcdef\",\"source\":\"stdout\"}\n") << false;
    // A key id is 16 lower-case hexadecimal digits in a JSON string; this row and the next two
    // each break one part of that.
    QTest::newRow("upper-case key id") << ArchiveTools::recordLine("stdout", 64, "0123456789ABCDEF") << false;
    QTest::newRow("short key id") << ArchiveTools::recordLine("stdout", 64, "0123456789abcde") << false;
    QTest::newRow("key id not a string") << QByteArray(valid).replace("\"0123456789abcdef\"", "1234567890123456")
                                         << false;
    // The record itself is well formed, but its source does not belong to stdout.log.enc, the file
    // it is written to.
    QTest::newRow("other source") << ArchiveTools::recordLine("stderr") << false;
    // 49 bytes encode with "==" at the end; without it the text is not canonical.
    QTest::newRow("padding missing") << QByteArray(ArchiveTools::recordLine("stdout", 49)).replace("==\"", "\"")
                                     << false;
    QTest::newRow("padding present") << ArchiveTools::recordLine("stdout", 49) << true;
    // The replacement is a backslash and an n, so the line stays whole in the file and the break
    // appears only once the JSON string is decoded.
    QTest::newRow("line break in data") << QByteArray(valid).replace("WlpaWlpa", "WlpaWlpa\\n") << false;
    QTest::newRow("not Base64") << QByteArray(valid).replace("WlpaWlpa", "Wl*aWlpa") << false;
    QTest::newRow("not JSON") << QByteArray("not a record\n") << false;
    QTest::newRow("JSON array") << QByteArray("[1,2,3]\n") << false;
    QTest::newRow("blank line") << QByteArray("\n") << false;
    // Blanks between the members are fine, and the line must come out with them, byte for byte.
    QTest::newRow("blanks around members") << QByteArray(valid).replace("{", "{ ") << true;
}

void TestLogArchive::recordLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, kept);

    // The neighbours have different lengths, so a lost or swapped line shows up in the comparison.
    const QByteArray first = ArchiveTools::recordLine("stdout", 60);
    const QByteArray last = ArchiveTools::recordLine("stdout", 90);
    writeLogFile("stdout.log.enc", header + first + line + last);
    const QByteArray archive = collectEncryptedLogArchive();
    const QMap<QString, QByteArray> contents = ArchiveTools::tarContents(archive);
    QCOMPARE(contents.keys(), QStringList{"stdout.log.enc"});
    // A damaged line is left out alone; the lines after it still count.
    QCOMPARE(contents.value("stdout.log.enc"), header + first + (kept ? line : QByteArray()) + last);
}

void TestLogArchive::filesInOrderWithTheirGenerations()
{
    const QByteArray app = header + ArchiveTools::recordLine("app");
    const QByteArray kernel = header + ArchiveTools::recordLine("kernel");
    // Sizes 51 and 52 make the two generations of stdout differ, so a mix-up between them is
    // noticed.
    const QByteArray olderStdout = header + ArchiveTools::recordLine("stdout", 51);
    const QByteArray stdoutLog = header + ArchiveTools::recordLine("stdout", 52);
    const QByteArray stderrComplete = ArchiveTools::recordLine("stderr", 53);
    // chopped(1) takes the newline off the second record, as if writing had stopped just before
    // it.
    writeLogFile("stderr.log.enc", header + stderrComplete + ArchiveTools::recordLine("stderr").chopped(1));
    // The record is valid, but the first line is not the expected header, so the whole file is
    // left out.
    writeLogFile("stderr.log.enc.1", "{\"format\":\"something else\"}\n" + ArchiveTools::recordLine("stderr"));
    writeLogFile("stdout.log.enc", stdoutLog);
    writeLogFile("stdout.log.enc.1", olderStdout);
    writeLogFile("kernel.log.enc", kernel);
    writeLogFile("kernel.log.enc.1", header); // nothing but the header: no member
    writeLogFile("log.txt.enc", app);

    const QByteArray archive = collectEncryptedLogArchive();
    // The order is fixed by the collector, not by when the files were written: an older generation
    // comes directly before its current file, as with stdout.
    const QStringList members = {"log.txt.enc", "kernel.log.enc", "stdout.log.enc.1", "stdout.log.enc",
                                 "stderr.log.enc"};
    QCOMPARE(ArchiveTools::tarMembers(archive), members);
    checkWithPython(archive, members);
    const QMap<QString, QByteArray> contents = ArchiveTools::tarContents(archive);
    QVERIFY(contents.value("log.txt.enc").startsWith(app)); // this process may have logged since
    QCOMPARE(contents.value("kernel.log.enc"), kernel);
    QCOMPARE(contents.value("stdout.log.enc.1"), olderStdout);
    QCOMPARE(contents.value("stdout.log.enc"), stdoutLog);
    // A last line without its newline ends the file; the complete ones before it count.
    QCOMPARE(contents.value("stderr.log.enc"), header + stderrComplete);
}

void TestLogArchive::fileSizeLimit_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("read");
    // The limit counts the whole file, header included, and 2 * 1024 * 1024 = 2097152 is still
    // allowed.
    QTest::newRow("exactly 2 MiB") << qsizetype(2097152) << true;
    QTest::newRow("one byte more") << qsizetype(2097153) << false;
}

void TestLogArchive::fileSizeLimit()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, read);

    const QByteArray small = ArchiveTools::recordLine("kernel");
    // Fills the file up to the wanted size with a single long record, so the records stay valid on
    // both sides of the limit.
    const QByteArray big = recordLineOfSize("kernel", size - header.size() - small.size());
    QCOMPARE(header.size() + small.size() + big.size(), size);
    writeLogFile("kernel.log.enc", header + small + big);
    writeLogFile("stdout.log.enc", header + ArchiveTools::recordLine("stdout"));

    const QMap<QString, QByteArray> contents = ArchiveTools::tarContents(collectEncryptedLogArchive());
    // A file that is too large is left out as a whole, even though its first record is small and
    // valid.
    QCOMPARE(contents.contains("kernel.log.enc"), read);
    if (read)
        QCOMPARE(contents.value("kernel.log.enc"), header + small + big);
    // One oversized file must not keep the others out of the archive.
    QVERIFY(contents.contains("stdout.log.enc"));
}

void TestLogArchive::nothingValidGivesNoArchive()
{
    // init has just removed the log files, so this is the case without any file.
    QCOMPARE(collectEncryptedLogArchive(), QByteArray());
    writeLogFile("log.txt.enc", header);
    // One line is no JSON and the other carries the wrong source, so nothing but the header would
    // be left.
    writeLogFile("stdout.log.enc", header + "damaged\n" + ArchiveTools::recordLine("stderr"));
    QCOMPARE(collectEncryptedLogArchive(), QByteArray());
    QCOMPARE(buildLogArchive({}), QByteArray());
}

void TestLogArchive::tarHeaderFields()
{
    const qint64 mtime = QDateTime(QDate(2026, 1, 31), QTime(8, 15, 2), Qt::UTC).toSecsSinceEpoch();
    const QByteArray block = makeTarHeader("stdout.log.enc.1", 1234, mtime);
    QCOMPARE(block.size(), 512);
    // The name has 16 characters; the 17th byte is the NUL after it, hence the explicit length.
    QCOMPARE(block.left(17), QByteArray("stdout.log.enc.1\0", 17));
    QCOMPARE(block.mid(100, 8), QByteArray("0000644\0", 8));
    QCOMPARE(block.mid(108, 8), QByteArray("0000000\0", 8));
    QCOMPARE(block.mid(116, 8), QByteArray("0000000\0", 8));
    // Numbers are octal text: 1234 = 2*512 + 3*64 + 2*8 + 2, so 2322, filled up with zeros to 11
    // digits and closed by a NUL.
    QCOMPARE(block.mid(124, 12), QByteArray("00000002322\0", 12));
    QCOMPARE(block.mid(136, 12), QByteArray::number(mtime, 8).rightJustified(11, '0') + '\0');
    QCOMPARE(block.at(156), '0');
    // The literal is split because "\000" would be read as one octal escape instead of a NUL
    // followed by two digits.
    QCOMPARE(block.mid(257, 8), QByteArray("ustar\0" "00", 8));
    QCOMPARE(block.mid(157, 100), QByteArray(100, '\0'));
    QCOMPARE(block.mid(265), QByteArray(247, '\0'));

    // The checksum: all bytes summed with the field taken as eight blanks.
    QCOMPARE(block.at(154), '\0');
    QCOMPARE(block.at(155), ' ');
    QByteArray blanked = block;
    blanked.replace(148, 8, QByteArray(8, ' '));
    uint sum = 0;
    // Each byte is added as unsigned; where char is signed, values from 128 up would otherwise
    // lower the sum.
    for (const char byte : std::as_const(blanked))
        sum += uchar(byte);
    QCOMPARE(block.mid(148, 6), QByteArray::number(sum, 8).rightJustified(6, '0'));
}

void TestLogArchive::longNamesAreCut()
{
    const QString name = QString(120, 'n');
    // The name field has 100 bytes and the last one stays a NUL, so 99 characters of the 120
    // remain.
    QCOMPARE(makeTarHeader(name, 0, 0).left(100), QByteArray(99, 'n') + '\0');

    // 513 bytes are one more than a 512-byte tar block, so the second member needs two blocks. It
    // is also found only if the 8 bytes of the first are padded correctly.
    const QByteArray archive = buildLogArchive({{name, "content\n"}, {"second", QByteArray(513, 's')}});
    const QStringList members = {QString(99, 'n'), "second"};
    QCOMPARE(ArchiveTools::tarMembers(archive), members);
    checkWithPython(archive, members);
    const QMap<QString, QByteArray> contents = ArchiveTools::tarContents(archive);
    QCOMPARE(contents.value(QString(99, 'n')), QByteArray("content\n"));
    QCOMPARE(contents.value("second"), QByteArray(513, 's'));
}

void TestLogArchive::gzipFraming_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("check value") << QByteArray("123456789");
    QTest::newRow("one byte") << QByteArray("\0", 1);
    QTest::newRow("a megabyte") << QByteArray(1024 * 1024, 'x');
}

void TestLogArchive::gzipFraming()
{
    QFETCH(QByteArray, data);
    const QByteArray gzip = gzipCompress(data);
    // The header is compared whole and so must not depend on the data or on the time of the call.
    QCOMPARE(gzip.left(10), QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));
    // The trailer: CRC-32 and length, little-endian.
    const QByteArray trailer = gzip.right(8);
    // Going through uchar avoids sign extension. For the megabyte row only trailer[6] is set: 0x10
    // << 16 = 1048576.
    const quint32 size = quint32(uchar(trailer[4])) | quint32(uchar(trailer[5])) << 8
        | quint32(uchar(trailer[6])) << 16 | quint32(uchar(trailer[7])) << 24;
    QCOMPARE(size, quint32(data.size()));
    // The CRC is spelled out for this row alone; for the others gunzip below does the checking.
    if (data == "123456789")
        QCOMPARE(trailer.left(4), QByteArray("\x26\x39\xf4\xcb", 4)); // the standard CRC-32 check value
    bool ok = false;
    QCOMPARE(ArchiveTools::gunzip(gzip, &ok), data);
    QVERIFY(ok); // gzip verifies the CRC and the length itself
    // qCompress gives no stream at all for nothing; there is then no archive either.
    QCOMPARE(gzipCompress(QByteArray()), QByteArray());
}

void TestLogArchive::appDataPaths()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Starts without the directory, so the next call has to create it. Test functions run in the
    // order of their declaration, and this one stays last because it takes the directory away from
    // the store.
    QVERIFY(QDir(location).removeRecursively());
    QCOMPARE(kernelLogFilePath(), location + "/kernel.log.enc");
    QVERIFY(QDir(location).exists());
    QCOMPARE(stdoutLogFilePath(), location + "/stdout.log.enc");
    QCOMPARE(stderrLogFilePath(), location + "/stderr.log.enc");
    QCOMPARE(appDataDirectory(), location);

    // A data home that is a file leaves no place to create the directory.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QString blocker = TestProfile::root() + "/not-a-directory";
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // QStandardPaths looks at this variable on each call, so the change takes effect at once.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
    QString message;
    try {
        appDataDirectory();
    } catch (const std::runtime_error &error) {
        message = QString::fromUtf8(error.what());
    }
    // Restored before the comparison, because a failing QCOMPARE returns from the function and
    // would leave the variable changed.
    qputenv("XDG_DATA_HOME", dataHome);
    QCOMPARE(message, QStringLiteral("Failed to create app data directory"));
}

QTEST_GUILESS_MAIN(TestLogArchive)
#include "tst_logarchive.moc"
