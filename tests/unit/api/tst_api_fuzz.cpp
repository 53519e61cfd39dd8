#include <QDir>
#include <QJsonDocument>
#include <QtTest>

#include "apiFuzzHarness.h"
#include "testProfile.h"

#include <limits>
#include <random>

namespace {

// Random replies shaped like the panel's: known keys at every level, values of
// every JSON type with the numbers and texts the reading rules tell apart.
class ReplyGenerator
{
public:
    explicit ReplyGenerator(quint64 seed) : m_random(seed) {}

    QJsonObject reply() { return object(0); }

    // The serialised form of a reply with a few bytes flipped, inserted or dropped.
    QByteArray mutatedBytes()
    {
        QByteArray bytes = QJsonDocument(reply()).toJson(QJsonDocument::Compact);
        const int edits = int(below(4)) + 1;
        for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
            const qsizetype at = qsizetype(below(quint64(bytes.size())));
            switch (below(3)) {
            case 0: bytes[at] = char(below(256)); break;
            case 1: bytes.insert(at, pick(QByteArrayList{"{", "}", "[", "]", ",", ":", "\"", "-", "e9", "\\u"})); break;
            default: bytes.remove(at, qsizetype(below(8)) + 1); break;
            }
        }
        return bytes;
    }

private:
    quint64 below(quint64 bound) { return std::uniform_int_distribution<quint64>(0, bound - 1)(m_random); }

    template <typename T>
    T pick(const QList<T> &list) { return list.at(qsizetype(below(quint64(list.size())))); }

    QString key()
    {
        static const QStringList keys{
            QStringLiteral("data"), QStringLiteral("list"), QStringLiteral("total"), QStringLiteral("msg"),
            QStringLiteral("code"), QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("order_id"),
            QStringLiteral("subscribe_id"), QStringLiteral("subscribe"), QStringLiteral("name"),
            QStringLiteral("expire_time"), QStringLiteral("status"), QStringLiteral("token"),
            QStringLiteral("is_try_out"), QStringLiteral("nodes"), QStringLiteral("tags"), QStringLiteral("discount"),
            QStringLiteral("quantity"), QStringLiteral("unit_price"), QStringLiteral("unit_time"),
            QStringLiteral("show"), QStringLiteral("sell"), QStringLiteral("language"), QStringLiteral("updated_at"),
            QStringLiteral("created_at"), QStringLiteral("traffic"), QStringLiteral("node_tags"),
            QStringLiteral("replacement"), QStringLiteral("announcements"), QStringLiteral("payment"),
            QStringLiteral("commission"), QStringLiteral("checkout_url"), QStringLiteral("payurl"),
            QStringLiteral("pay_url"), QStringLiteral("auth_methods"), QStringLiteral("user_devices"),
            QStringLiteral("rules"), QStringLiteral("is_admin"), QStringLiteral("deleted_at"),
            QStringLiteral("currency"), QStringLiteral("mobile"), QStringLiteral("email"),
            QStringLiteral("whitelist"), QStringLiteral("Name"), QString()};
        return pick(keys);
    }

    QJsonValue scalar()
    {
        static const QList<QJsonValue> values{
            QJsonValue(0), QJsonValue(1), QJsonValue(-1), QJsonValue(2), QJsonValue(3), QJsonValue(4), QJsonValue(2147483647),
            QJsonValue(2147483648.0), QJsonValue(qint64(-2147483649LL)), QJsonValue(qint64(9007199254740993LL)),
            QJsonValue(std::numeric_limits<qint64>::max()), QJsonValue(std::numeric_limits<qint64>::min()),
            QJsonValue(9223372036854775808.0), QJsonValue(-9223372036854775808.0), QJsonValue(1e20),
            QJsonValue(-1e300), QJsonValue(12.5), QJsonValue(3.0), QJsonValue(100.5), QJsonValue(99999999999.0),
            QJsonValue(100000000000.0), QJsonValue(std::numeric_limits<double>::infinity()),
            QJsonValue(-std::numeric_limits<double>::infinity()),
            QJsonValue(true), QJsonValue(false), QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Undefined),
            QJsonValue(QString()), QJsonValue(QStringLiteral("42")), QJsonValue(QStringLiteral("-42")),
            QJsonValue(QStringLiteral(" 7 ")), QJsonValue(QStringLiteral("99999999999999999999999")),
            QJsonValue(QStringLiteral("1e3")), QJsonValue(QStringLiteral("true")), QJsonValue(QStringLiteral("SVIP")),
            QJsonValue(QStringLiteral(" svip+ ")), QJsonValue(QStringLiteral("SVIP年卡")),
            QJsonValue(QStringLiteral("Free Trial")), QJsonValue(QStringLiteral("注册礼包")),
            QJsonValue(QStringLiteral("success")), QJsonValue(QString(QChar(0xD800))),
            QJsonValue(QStringLiteral("SVIP") + QChar(0xDC00)), QJsonValue(QString(300, QLatin1Char('9'))),
        };
        return pick(values);
    }

    QJsonValue value(int depth)
    {
        const quint64 kind = depth >= 3 ? 0 : below(10);
        if (kind < 6)
            return scalar();
        if (kind < 8)
            return object(depth + 1);
        QJsonArray array;
        const quint64 size = below(5);
        for (quint64 i = 0; i < size; ++i)
            array.append(below(3) == 0 ? scalar() : QJsonValue(object(depth + 1)));
        return array;
    }

    QJsonObject object(int depth)
    {
        QJsonObject object;
        const quint64 size = below(depth == 0 ? 8 : 10);
        for (quint64 i = 0; i < size; ++i)
            object.insert(key(), value(depth));
        return object;
    }

    std::mt19937_64 m_random;
};

quint64 settingOr(const char *name, quint64 fallback)
{
    bool ok = false;
    const quint64 value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

class TestApiFuzz : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    // The fixtures and a few degenerate bodies first, then generated ones. The
    // number of inputs and the seed can be raised for a longer run.
    void fixedInputs()
    {
        const QDir fixtures(QString::fromLocal8Bit(qgetenv("QUMO_SOURCE_DIR")) + QStringLiteral("/tests/fixtures/api"));
        const QStringList files = fixtures.entryList({QStringLiteral("*.json")}, QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString &name : files) {
            QFile file(fixtures.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(ApiFuzzHarness::exerciseBytes(file.readAll()), QString());
        }
        for (const QByteArray &body : {QByteArray(), QByteArray("null"), QByteArray("[]"), QByteArray("[1,{},null]"),
                                      QByteArray("\"x\""), QByteArray("{\"data\":"), QByteArray("\xff\xfe")})
            QCOMPARE(ApiFuzzHarness::exerciseBytes(body), QString());
    }

    void generatedReplies()
    {
        const quint64 seed = settingOr("QUMO_API_FUZZ_SEED", 20261227);
        const quint64 runs = settingOr("QUMO_API_FUZZ_RUNS", 2000);
        ReplyGenerator generator(seed);
        for (quint64 i = 0; i < runs; ++i) {
            const QJsonObject reply = generator.reply();
            const QString broken = ApiFuzzHarness::exerciseObject(reply);
            if (!broken.isEmpty())
                QFAIL(qPrintable(broken + QStringLiteral(" for ")
                                 + QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact).left(4000))));
            const QByteArray bytes = generator.mutatedBytes();
            const QString brokenBytes = ApiFuzzHarness::exerciseBytes(bytes);
            if (!brokenBytes.isEmpty())
                QFAIL(qPrintable(brokenBytes + QStringLiteral(" for ") + QString::fromLatin1(bytes.toBase64())));
        }
    }
};

QTEST_GUILESS_MAIN(TestApiFuzz)
#include "tst_api_fuzz.moc"
