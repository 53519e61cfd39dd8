#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "foundation/jsonObjectBuilder.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString units(std::initializer_list<char16_t> codes)
{
    QString text;
    for (const char16_t code : codes)
        text.append(QChar(code));
    return text;
}

} // namespace

// The builder must give exactly the object QJsonObject::insert gives: the configuration
// documents it feeds are compared byte for byte by the engine's callers.
class TestJsonObjectBuilder : public QObject
{
    Q_OBJECT

private slots:
    void keepsEveryString_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << u"vl1.example.net"_s;
        QTest::newRow("quote and backslash") << u"a\"b\\c"_s;
        QTest::newRow("short escapes") << u"\b\f\n\r\t"_s;
        QTest::newRow("other control characters") << units({0x0000, 0x0001, 0x001f, 0x007f});
        QTest::newRow("two- and three-byte UTF-8") << u"pä 节点 \u2028"_s;
        QTest::newRow("surrogate pair") << units({u'x', 0xd83d, 0xde00});
        QTest::newRow("unpaired high surrogate") << units({0xd800, u'a'});
        QTest::newRow("unpaired low surrogate at the end") << units({u'b', 0xdc00});
        QTest::newRow("non-character") << units({0xffff});
    }

    void keepsEveryString()
    {
        QFETCH(QString, value);
        const QJsonObject built = JsonObjectBuilder().addString("value"_L1, value).addStrings("list"_L1, {value, value}).object();
        const QJsonObject inserted{{"value", value}, {"list", QJsonArray{value, value}}};
        QCOMPARE(built, inserted);
        QCOMPARE(built.value("value"_L1).toString(), value);
        QCOMPARE(compact(built), compact(inserted));
    }

    void buildsWhatInsertBuilds()
    {
        JsonObjectBuilder tls;
        tls.addBool("enabled"_L1, true).addStringIfNotEmpty("server_name"_L1, u"").addStrings("alpn"_L1, {});
        JsonObjectBuilder built;
        built.addString("type"_L1, u"vless")
            .addInteger("server_port"_L1, 443)
            .addInteger("negative"_L1, -1)
            .addInteger("large"_L1, 9007199254740993LL)
            .addBool("off"_L1, false)
            .addObject("tls"_L1, tls)
            .addObject("empty"_L1, JsonObjectBuilder())
            .addStringIfNotEmpty("flow"_L1, u"xtls")
            .addString("type"_L1, u"replaced"); // of equal keys the last one counts, as with insert

        QJsonObject inserted{{"type", "vless"},
                             {"server_port", 443},
                             {"negative", -1},
                             {"large", qint64(9007199254740993LL)},
                             {"off", false},
                             {"tls", QJsonObject{{"enabled", true}, {"alpn", QJsonArray()}}},
                             {"empty", QJsonObject()},
                             {"flow", "xtls"}};
        inserted.insert("type", "replaced");
        QVERIFY(!built.isEmpty());
        QVERIFY(JsonObjectBuilder().isEmpty());
        QCOMPARE(built.object(), inserted);
        QCOMPARE(compact(built.object()), compact(inserted));
    }
};

QTEST_GUILESS_MAIN(TestJsonObjectBuilder)
#include "tst_jsonobjectbuilder.moc"
