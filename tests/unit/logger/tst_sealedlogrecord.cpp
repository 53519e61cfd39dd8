/*
 * Tests that an encrypted log record opens back to the exact payload, that long texts are redacted
 * and cut, and that unknown sources and unusable keys are refused. The isolation in initMain comes
 * first. The record tests then build a line with makeEncryptedLogRecord, open it with the test's
 * private key and compare bytes, not just parsed values. The key tests call isUsableLogKey and
 * sealLogPayload directly. A method ending in _data supplies the rows for the test whose name it
 * extends.
 */
#include "logger/logPublicKey.h"
#include "logger/sealedLogRecord.h"
#include "logger/sensitiveValueRegistry.h"

#include "logTestKey.h"
#include "testProfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sodium.h>

namespace {

QJsonObject jsonObject(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The members of a compact JSON object in the order they were written.
QStringList memberOrder(const QByteArray &json, const QStringList &keys)
{
    // Each pair holds the position first, so sorting the pairs sorts the keys by where they occur.
    // The search text includes both quotes and the colon, so a string value that equals a key name
    // does not match.
    QList<std::pair<qsizetype, QString>> found;
    for (const QString &key : keys)
        found.append({json.indexOf('"' + key.toLatin1() + "\":"), key});
    std::sort(found.begin(), found.end());
    QStringList order;
    for (const auto &[position, key] : found) {
        // indexOf gives -1 for an absent key. Such keys sort to the front and are dropped here, so
        // a missing member shows up as a shorter list.
        if (position >= 0)
            order.append(key);
    }
    return order;
}

} // namespace

class TestSealedLogRecord : public QObject
{
    Q_OBJECT

public:
    // The Qt Test main function calls this static method before it creates the application object,
    // so the process is isolated before any test method runs.
    static void initMain()
    {
        LogTestKey::isolateProcess();
    }

private slots:
    void recordOpensToItsPayload_data();
    void recordOpensToItsPayload();
    void cutsLongMessages_data();
    void cutsLongMessages();
    void redactsASecretAcrossTheCut();
    void refusesUnknownSources_data();
    void refusesUnknownSources();
    void checksTheKey_data();
    void checksTheKey();
    void sealsToAnyKeyAndFailsOnBadKeys();
    void replacementKeyDerivesItsIdentifier();
};

void TestSealedLogRecord::recordOpensToItsPayload_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text");
    QTest::newRow("app") << "app" << "[Main]: started";
    QTest::newRow("kernel") << "kernel" << "engine line";
    QTest::newRow("stdout") << "stdout" << "with \"quotes\", \\ and a\nline feed";
    QTest::newRow("stderr") << "stderr" << "非拉丁 текст 😀";
    QTest::newRow("empty text") << "app" << "";
    // The nul is added as a QChar and more text follows it, so code that stops at a zero character
    // would lose the rest and fail the comparison.
    QTest::newRow("control characters") << "app" << QStringLiteral("tab\t bell\a nul") + QChar(0)
                                         + QStringLiteral(" esc\x1b del\x7f\r\f\b end");
}

void TestSealedLogRecord::recordOpensToItsPayload()
{
    QFETCH(QString, source);
    QFETCH(QString, text);
    const QByteArray line = makeEncryptedLogRecord(source, text);
    QVERIFY(line.endsWith('\n'));
    // One record is one line. The "stdout" row has a line feed in its text, which must not appear
    // raw in the output.
    QCOMPARE(line.count('\n'), 1);
    const QByteArray json = line.chopped(1);
    QCOMPARE(memberOrder(json, {"data", "key_id", "source"}), (QStringList{"data", "key_id", "source"}));
    const QJsonObject record = jsonObject(json);
    QCOMPARE(record.size(), 3);
    // Parsing and writing again gives the same bytes only if the record is already compact and its
    // keys are in the sorted order that QJsonObject uses.
    QCOMPARE(QJsonDocument(record).toJson(QJsonDocument::Compact), json);

    // The same identifier stands in the outer record and inside the sealed payload. For the
    // payload built below, Qt does the escaping of the message: {"m":"text"} loses its first five
    // characters and the closing brace, which leaves the quoted string alone.
    const QByteArray keyId = logKeyIdentifier(LogTestKey::publicKey());
    QCOMPARE(record.value("key_id").toString().toLatin1(), keyId);
    QCOMPARE(record.value("source").toString(), source);

    // The payload we expect, written the way the format defines it.
    const QByteArray expected = "{\"key_id\":\"" + keyId + "\",\"message\":"
        + QJsonDocument(QJsonObject{{"m", text}}).toJson(QJsonDocument::Compact).mid(5).chopped(1)
        + ",\"source\":\"" + source.toLatin1() + "\",\"version\":1}";
    // With this option a stray character gives an empty result instead of being skipped. Encoding
    // the bytes again in the next check also proves that the padding and alphabet are the standard
    // ones.
    const QByteArray sealed = QByteArray::fromBase64(record.value("data").toString().toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    QCOMPARE(record.value("data").toString().toLatin1(), sealed.toBase64());
    // A libsodium sealed box adds 48 bytes to its content: a 32-byte one-time public key and a
    // 16-byte authentication tag.
    QCOMPARE(sealed.size(), expected.size() + 48);
    QCOMPARE(LogTestKey::open(sealed), expected);
    QCOMPARE(jsonObject(expected).value("message").toString(), text);
}

void TestSealedLogRecord::cutsLongMessages_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("suffix");
    // The limit counts UTF-16 units, as QString does. At exactly 65536 units nothing is cut and no
    // suffix is added.
    QTest::newRow("exactly the limit") << 65536 << "";
    QTest::newRow("one over the limit") << 65537 << " [record truncated]";
    // Here the text is 65535 letters and the two units of the emoji, 65537 in all. The cut keeps
    // the high surrogate at index 65535 and drops the low one.
    QTest::newRow("surrogate pair cut at the limit") << -65537 << " [record truncated]";
}

void TestSealedLogRecord::cutsLongMessages()
{
    QFETCH(int, length);
    QFETCH(QString, suffix);
    // A negative length ends the text with an emoji whose pair straddles the limit.
    const QString text = length > 0 ? QString(length, QLatin1Char('x'))
                                    : QString(-length - 2, QLatin1Char('x')) + QString::fromUtf8("😀");
    const QByteArray payload = LogTestKey::openRecordLine(makeEncryptedLogRecord("app", text));
    // left() returns the whole text when it is not longer than the limit, so one expression serves
    // all rows.
    QCOMPARE(jsonObject(payload).value("message").toString(), text.left(65536) + suffix);
    // Written as the JSON writer writes it, the cut surrogate included.
    const QJsonObject written{{"key_id", QString::fromLatin1(logKeyIdentifier(LogTestKey::publicKey()))},
                              {"message", text.left(65536) + suffix},
                              {"source", "app"},
                              {"version", 1}};
    // The byte comparison catches differences in escaping and spacing that the parsed message
    // above would hide.
    QCOMPARE(payload, QJsonDocument(written).toJson(QJsonDocument::Compact));
    QCOMPARE(memberOrder(payload, {"key_id", "message", "source", "version"}),
             (QStringList{"key_id", "message", "source", "version"}));
}

// Only the start of a long text is redacted and kept; a secret that begins before the cut
// is still caught whole, and the record says that it was cut.
void TestSealedLogRecord::redactsASecretAcrossTheCut()
{
    // The secret has 39 characters and starts at index 65526, so 10 of them lie before the cut and
    // 29 after it. Cutting before redacting would leave those 10 in the record.
    const QString secret = QStringLiteral("s3cr3t-0123456789-abcdefghij-klmnopqrst");
    registerSensitiveValue(secret);
    const QString text = QString(65536 - 10, QLatin1Char('x')) + secret + QString(1 << 20, QLatin1Char(' '));
    const QString message =
        jsonObject(LogTestKey::openRecordLine(makeEncryptedLogRecord("app", text))).value("message").toString();
    // The 65526 letters and the 10 characters of the replacement make exactly 65536, so none of
    // the spaces after the secret fit, and the suffix follows directly.
    QCOMPARE(message, QString(65536 - 10, QLatin1Char('x')) + QStringLiteral("[redacted] [record truncated]"));
}

void TestSealedLogRecord::refusesUnknownSources_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("other case") << "App";
    QTest::newRow("other name") << "network";
    QTest::newRow("empty") << "";
}

void TestSealedLogRecord::refusesUnknownSources()
{
    QFETCH(QString, source);
    // A refused source gives an empty array and not an unsealed line. Names are compared with
    // case, so "App" is not "app".
    QVERIFY(makeEncryptedLogRecord(source, "text").isEmpty());
}

void TestSealedLogRecord::checksTheKey_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("identifier");
    QTest::addColumn<bool>("usable");
    const QByteArray key = LogTestKey::publicKey();
    QTest::newRow("matching") << key << logKeyIdentifier(key) << true;
    // This identifier has the right length and alphabet, so only the comparison with the key's own
    // identifier can reject it.
    QTest::newRow("identifier of another key") << key << QByteArray("0123456789abcdef") << false;
    QTest::newRow("identifier in upper case") << key << logKeyIdentifier(key).toUpper() << false;
    // The identifier is computed from the same 31 bytes and therefore matches, which leaves the
    // length as the only reason to refuse. The rows below use the same method, so there the point
    // itself is the reason.
    QTest::newRow("short key") << key.left(31) << logKeyIdentifier(key.left(31)) << false;
    // Points of small order; crypto_scalarmult refuses them.
    const QByteArray zero(32, '\0');
    QTest::newRow("zero point") << zero << logKeyIdentifier(zero) << false;
    QByteArray one(32, '\0');
    one[0] = 1;
    QTest::newRow("order one") << one << logKeyIdentifier(one) << false;
    const QByteArray order8 = QByteArray::fromHex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");
    QTest::newRow("order eight") << order8 << logKeyIdentifier(order8) << false;
}

void TestSealedLogRecord::checksTheKey()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, identifier);
    QFETCH(bool, usable);
    QCOMPARE(isUsableLogKey(key, identifier), usable);
}

void TestSealedLogRecord::sealsToAnyKeyAndFailsOnBadKeys()
{
    // A key pair made on the spot shows that sealLogPayload uses the key it is given and not the
    // test key set up for the process.
    unsigned char otherPublic[crypto_box_PUBLICKEYBYTES];
    unsigned char otherSecret[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(otherPublic, otherSecret);
    const QByteArray payload("{\"message\":\"x\"}");
    const QByteArray sealed =
        sealLogPayload(payload, QByteArray(reinterpret_cast<const char *>(otherPublic), sizeof otherPublic));
    // The payload has 15 bytes, so the sealed result has 63.
    QCOMPARE(sealed.size(), payload.size() + 48);
    // Only the matching private key opens it.
    QVERIFY(LogTestKey::open(sealed).isEmpty());
    // crypto_box_seal_open writes into memory the caller provides, so the buffer must already have
    // the full length of the payload.
    QByteArray opened(payload.size(), '\0');
    QCOMPARE(crypto_box_seal_open(reinterpret_cast<unsigned char *>(opened.data()),
                                  reinterpret_cast<const unsigned char *>(sealed.constData()), sealed.size(),
                                  otherPublic, otherSecret),
             0);
    QCOMPARE(opened, payload);
    // Sealing reports failure with an empty result. The first key fails on its length, the second
    // has the right length but is a point that the key exchange refuses.
    QVERIFY(sealLogPayload(payload, QByteArray(31, 'k')).isEmpty());
    QVERIFY(sealLogPayload(payload, QByteArray(32, '\0')).isEmpty());
}

void TestSealedLogRecord::replacementKeyDerivesItsIdentifier()
{
    // These checks rely on initMain having put the test key in place. The expected identifier must
    // follow that key, or sealing would count as unavailable.
    QCOMPARE(logPublicKey(), LogTestKey::publicKey());
    QCOMPARE(expectedLogKeyIdentifier(), logKeyIdentifier(LogTestKey::publicKey()));
    QVERIFY(isLogSealingAvailable());
    // SHA-256 of 32 zero bytes begins 66687aadf862bd77.
    QCOMPARE(logKeyIdentifier(QByteArray(32, '\0')), QByteArray("66687aadf862bd77"));
}

// The test class is declared in a source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestSealedLogRecord)
#include "tst_sealedlogrecord.moc"
