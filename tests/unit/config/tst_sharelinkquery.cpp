/*
 * Builds two readers from one QUrl per table row and asks both for the same fixed list of names,
 * taking QUrlQuery's answer as the expected one. The rows hold links only, so a new case needs no
 * expected value of its own.
 */
#include <QUrlQuery>
#include <QtTest>

#include "config/shareLinkQuery.h"

// The share-link builders read their parameters through ShareLinkQuery; what they read must
// stay what QUrlQuery reads from the same link, escapes and odd delimiters included.
class TestShareLinkQuery : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatQUrlQueryReads_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("plain") << "vless://id@h:443?security=reality&sni=www.example.com&type=grpc#t";
        QTest::newRow("no query") << "vless://id@h:443#sni=x";
        QTest::newRow("empty query") << "vless://id@h:443?#t";
        QTest::newRow("first of repeated names") << "hy2://p@h:1?sni=a&sni=b";
        QTest::newRow("name without value") << "hy2://p@h:1?sni&obfs=&insecure=1";
        QTest::newRow("empty items") << "hy2://p@h:1?&&sni=a&&";
        QTest::newRow("longer and shorter names") << "hy2://p@h:1?snix=1&sn=2&xsni=3&sni=4";
        // Fully decoded, the obfs-password value is "a&b=c#d%e": the escaped delimiters must not
        // split the item, and the decoded percent sign must not start another escape.
        QTest::newRow("escaped delimiters in value") << "hy2://p@h:1?obfs-password=a%26b%3Dc%23d%25e&sni=s";
        QTest::newRow("equals in value") << "vless://id@h:1?pbk=ab==&sid=c=d";
        QTest::newRow("plus stays plus") << "vless://id@h:1?path=/a+b%2Bc&host=x%20y";
        QTest::newRow("utf-8 escapes") << "vless://id@h:1?path=%E4%BD%A0%E5%A5%BD&host=%C3%A9";
        QTest::newRow("raw non-ascii") << QString::fromUtf8("vless://id@h:1?path=/你好&host=é");
        QTest::newRow("invalid utf-8 escape") << "vless://id@h:1?path=%FF%FE&host=%C3";
        QTest::newRow("stray percent") << "vless://id@h:1?path=100%&host=%zz&sni=%4";
        // %6E is "n" and %73 is "s", so these names spell sni and security, and the escaped sni
        // comes before the plain one.
        QTest::newRow("escaped name") << "vless://id@h:1?s%6Ei=escaped&%73ecurity=tls&sni=plain";
        QTest::newRow("escaped unreserved in value") << "vless://id@h:1?sni=%61%62%2D%7E";
        QTest::newRow("spaces and quotes") << "vless://id@h:1?path=/a b\"c'd<e>&host=a%22b";
        QTest::newRow("control escapes") << "vless://id@h:1?path=%00%0A%7F&host=%09";
        QTest::newRow("semicolon and slash") << "ss://a@h:1?plugin=obfs-local;obfs=http;obfs-host=x.com/p?q";
        QTest::newRow("case of names") << "vless://id@h:1?SNI=upper&Sni=mixed&sni=lower";
        QTest::newRow("legacy details") << "ss://legacy?plugin=v2ray-plugin%3Bmode%3Dwebsocket#tag";
    }
    void readsWhatQUrlQueryReads()
    {
        QFETCH(QString, link);
        const QUrl url(link, QUrl::TolerantMode);
        const QUrlQuery expected(url);
        const ShareLinkQuery query(url);
        // Every name is asked of every link, so most lookups also cover a missing name, for which
        // QUrlQuery gives an empty string. "mode" occurs only inside the escaped plugin value of
        // the last row.
        for (const char *name : {"sni", "security", "type", "obfs", "obfs-password", "insecure", "path", "host",
                                 "pbk", "sid", "plugin", "SNI", "Sni", "snix", "sn", "mode"}) {
            const QLatin1StringView key(name);
            QCOMPARE(query.value(key), expected.queryItemValue(key, QUrl::FullyDecoded));
        }
    }
};

QTEST_GUILESS_MAIN(TestShareLinkQuery)
#include "tst_sharelinkquery.moc"
