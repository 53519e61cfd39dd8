/*
 * Runs the log decryption program as a separate process over directories of encrypted records and
 * checks its output, its error text and its exit code. initTestCase fills one shared directory and
 * writes the secret key file, so the later slots depend on it. They run the program on that
 * directory, on a damaged one, or with arguments it must refuse. Runs go through runDecrypt except
 * in the payload test, which feeds the key through standard input.
 */
#include "logger/encryptedLogStore.h"
#include "logger/logPublicKey.h"

#include "logTestKey.h"
#include "testProfile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

namespace {

struct Run
{
    // Stays -1 when the program did not start or did not finish in time, a code no test expects,
    // so a hung run fails the exit code check.
    int exitCode = -1;
    QString output;
    QString errors;
};

Run runDecrypt(const QStringList &arguments)
{
    QProcess tool;
    tool.start(LogTestKey::logDecryptProgram(), arguments);
    Run run;
    if (!tool.waitForFinished(30000))
        return run;
    run.exitCode = tool.exitCode();
    run.output = QString::fromUtf8(tool.readAllStandardOutput());
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

} // namespace

class TestLogDecrypt : public QObject
{
    Q_OBJECT

public:
    static void initMain() { LogTestKey::isolateProcess(); }

private slots:
    void initTestCase();
    void printsRecordsOldestFirst();
    void printsPayloads();
    void reportsRecordsItCannotOpen();
    void refusesBadArguments_data();
    void refusesBadArguments();

private:
    // Built with the test object, which the main macro creates after initMain, so the process is
    // already isolated when root() is asked.
    QTemporaryDir m_directory{TestProfile::root() + "/logs-XXXXXX"};
    QString m_keyFile;
};

void TestLogDecrypt::initTestCase()
{
    QVERIFY(m_directory.isValid());
    m_keyFile = LogTestKey::writeSecretKeyFile();
    EncryptedLogStore store;
    store.directory = m_directory.path();
    // The write order (stderr, app, app, stdout) differs from the printed order, so output that
    // merely followed the writes would fail.
    appendEncryptedLogRecord(store, "stderr", "stderr line");
    appendEncryptedLogRecord(store, "app", "older generation");
    // Move the app file aside as a rotation would, then continue in a new one.
    QVERIFY(QFile::rename(m_directory.path() + "/log.txt.enc", m_directory.path() + "/log.txt.enc.1"));
    appendEncryptedLogRecord(store, "app", "current\ngeneration");
    appendEncryptedLogRecord(store, "stdout", "stdout line");
    QVERIFY(store.pending.isEmpty());
}

void TestLogDecrypt::printsRecordsOldestFirst()
{
    const Run run = runDecrypt({"--key-file", m_keyFile, m_directory.path()});
    QCOMPARE(run.errors, QString());
    QCOMPARE(run.exitCode, 0);
    // The rotated .1 file comes before the current app file, then stdout, then stderr. Four
    // records give five lines because one message holds a newline.
    QCOMPARE(run.output, "older generation\ncurrent\ngeneration\nstdout line\nstderr line\n");
}

void TestLogDecrypt::printsPayloads()
{
    QFile key(m_keyFile);
    QVERIFY(key.open(QIODevice::ReadOnly));
    QProcess tool;
    tool.start(LogTestKey::logDecryptProgram(), {"--payload", "--key-file", "-", m_directory.path()});
    tool.write(key.readAll());
    // Ends the program's standard input; a reader waiting for the end of the key would otherwise
    // block until the timeout.
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);
    // Trimming drops the final newline, which split would turn into a fifth, empty entry. The
    // newline inside the second message is escaped in JSON and does not split it.
    const QList<QByteArray> payloads = tool.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(payloads.size(), 4);
    const QJsonObject second = QJsonDocument::fromJson(payloads.at(1)).object();
    QCOMPARE(second.value("message").toString(), "current\ngeneration");
    QCOMPARE(second.value("source").toString(), "app");
    QCOMPARE(second.value("version").toInt(), 1);
}

void TestLogDecrypt::reportsRecordsItCannotOpen()
{
    // Another key's secret: every record is reported, nothing is printed.
    unsigned char otherPublic[crypto_box_PUBLICKEYBYTES];
    unsigned char otherSecret[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(otherPublic, otherSecret);
    const QString otherKeyFile = m_directory.path() + "/../other-key.b64";
    QFile other(otherKeyFile);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write(QByteArray(reinterpret_cast<const char *>(otherSecret), sizeof otherSecret).toBase64());
    other.close();
    Run run = runDecrypt({"--key-file", otherKeyFile, m_directory.path()});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.output, QString());
    QCOMPARE(run.errors.count("sealed for another key"), 4);

    // A damaged line is reported; the records around it still print.
    QTemporaryDir damaged(TestProfile::root() + "/damaged-XXXXXX");
    EncryptedLogStore store;
    store.directory = damaged.path();
    appendEncryptedLogRecord(store, "app", "before");
    QFile file(damaged.path() + "/log.txt.enc");
    QVERIFY(file.open(QIODevice::Append));
    // The key_id matches the real key, so this line is not taken for another key's record and
    // fails on its data instead.
    file.write("{\"data\":\"AAAA\",\"key_id\":\"" + logKeyIdentifier(LogTestKey::publicKey())
               + "\",\"source\":\"app\"}\nnot json\n");
    file.close();
    appendEncryptedLogRecord(store, "app", "after");
    run = runDecrypt({"--key-file", m_keyFile, damaged.path()});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.output, "before\nafter\n");
    QVERIFY(run.errors.contains("log.txt.enc:3: damaged data"));
    QVERIFY(run.errors.contains("log.txt.enc:4: not a record line"));
}

void TestLogDecrypt::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("no key") << QStringList{"/tmp"};
    QTest::newRow("no directory") << QStringList{"--key-file", "k"};
    QTest::newRow("unknown option") << QStringList{"--key-file", "k", "--verbose", "/tmp"};
    // A key file that cannot be opened gives 2 like a usage mistake, not the 1 used for records
    // that cannot be read.
    QTest::newRow("missing key file") << QStringList{"--key-file", "/nonexistent/key", "/tmp"};
}

void TestLogDecrypt::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    const Run run = runDecrypt(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.errors.isEmpty());
}

QTEST_GUILESS_MAIN(TestLogDecrypt)
#include "tst_logdecrypt.moc"
