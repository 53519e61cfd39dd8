/*
 * Gives a copied NetworkRequest an endpoint written as "host" or "host:port" and checks that host
 * and port are replaced while scheme, path and query stay as they were built from the URL table.
 */
#include <QUrlQuery>
#include <QtTest>

#include "api/urls.h"
#include "network/networkRequest.h"
#include "testProfile.h"

// The table's URLs only work because every attempt is re-targeted from the
// placeholder host to a real API endpoint; these check that pairing.
class TestApiRetarget : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void retarget_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host and port") << QStringLiteral("api.example.net:8443") << QStringLiteral("api.example.net") << 8443;
        // QUrl uses -1 for "no port written", so this row expects none to be added.
        QTest::newRow("host only") << QStringLiteral("api.example.net") << QStringLiteral("api.example.net") << -1;
        QTest::newRow("IPv4 and port") << QStringLiteral("127.0.0.1:9443") << QStringLiteral("127.0.0.1") << 9443;
    }
    void retarget()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, host);
        QFETCH(int, port);
        QUrl url(API::Urls::publicOrderDetail);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("order_no"), QStringLiteral("N2026"));
        url.setQuery(query);
        const NetworkRequest original = NetworkRequest::get(url);
        // Working on a copy lets the last check show that setEndpoint() leaves the request it was
        // copied from unchanged.
        NetworkRequest attempt = original;
        attempt.setEndpoint(endpoint);
        QCOMPARE(attempt.url().scheme(), QStringLiteral("https"));
        QCOMPARE(attempt.url().host(), host);
        QCOMPARE(attempt.url().port(), port);
        // port(443) returns its argument when the URL has no port: 443 for the host-only row, 8443
        // for the first.
        QCOMPARE(attempt.url().port(443), port == -1 ? 443 : port);
        QCOMPARE(attempt.url().path(), QStringLiteral("/v1/public/order/detail"));
        QCOMPARE(attempt.url().query(), QStringLiteral("order_no=N2026"));
        // The caller's request keeps the placeholder for the next attempt.
        QCOMPARE(original.url().host(), QUrl(API::Urls::base).host());
    }
};

QTEST_GUILESS_MAIN(TestApiRetarget)
#include "tst_api_retarget.moc"
