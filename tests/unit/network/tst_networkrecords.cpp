#include <QtTest>

#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "logCapture.h"
#include "testProfile.h"

class TestNetworkRecords : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void factoriesUseTheDefaults_data()
    {
        QTest::addColumn<int>("factory");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("get") << 0 << QByteArray("GET");
        QTest::newRow("post") << 1 << QByteArray("POST");
        QTest::newRow("put") << 2 << QByteArray("PUT");
        QTest::newRow("constructor") << 3 << QByteArray("DELETE");
    }
    void factoriesUseTheDefaults()
    {
        QFETCH(int, factory);
        QFETCH(QByteArray, method);
        const QUrl url(QStringLiteral("https://api.example.test/v1/x?y=1"));
        const NetworkRequest r = factory == 0   ? NetworkRequest::get(url)
                                 : factory == 1 ? NetworkRequest::post(url)
                                 : factory == 2 ? NetworkRequest::put(url)
                                                : NetworkRequest(method, url);
        QCOMPARE(r.method(), method);
        QCOMPARE(r.url(), url);
        QCOMPARE(r.transferTimeoutMs, 15000);
        QCOMPARE(r.attemptTimeoutMs, 0);
        QCOMPARE(r.manualRedirects, 0);
        QVERIFY(r.body.isEmpty());
        QVERIFY(r.contentType.isEmpty());
        QVERIFY(r.headers.isEmpty());
    }

    void settersChain()
    {
        NetworkRequest r = NetworkRequest::post(QUrl(QStringLiteral("https://h.test/")));
        r.setBody("a=1", "application/x-www-form-urlencoded")
            .setJsonBody(R"({"a":1})")
            .setTransferTimeout(2000)
            .setAttemptTimeout(500)
            .setManualRedirects(1)
            .setHeaders({{"X-A", "1"}, {"x-a", "lower"}, {"X-A", "2"}})
            .setBearerToken(QStringLiteral("t\u00e9"));
        QCOMPARE(r.body, QByteArray(R"({"a":1})"));
        QCOMPARE(r.contentType, QByteArray("application/json"));
        QCOMPARE(r.transferTimeoutMs, 2000);
        QCOMPARE(r.attemptTimeoutMs, 500);
        QCOMPARE(r.manualRedirects, 1);
        // Names are exact: "X-A" and "x-a" are two entries, the later "X-A" wins.
        QCOMPARE(r.headers.size(), 3);
        QCOMPARE(r.headers.value("X-A"), QByteArray("2"));
        QCOMPARE(r.headers.value("x-a"), QByteArray("lower"));
        QCOMPARE(r.headers.value("Authorization"), QByteArray("Bearer t\xc3\xa9"));
        QCOMPARE(r.headers.keys().first(), QByteArray("Authorization"));
    }

    void setEndpoint_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ipv4 with port on https path and query")
            << "https://placeholder.invalid/v1/auth/login?a=b%20c&d=1" << "203.0.113.7:8443"
            << "https://203.0.113.7:8443/v1/auth/login?a=b%20c&d=1";
        QTest::newRow("host alone keeps explicit port") << "https://placeholder.invalid:9443/p" << "api.example.test"
                                                        << "https://api.example.test:9443/p";
        QTest::newRow("host alone, no port") << "http://old.test/x#frag" << "new.test" << "http://new.test/x#frag";
        QTest::newRow("user info stays") << "https://u:p@old.test/x" << "new.test:1" << "https://u:p@new.test:1/x";
        QTest::newRow("ipv6 literal") << "https://old.test/x" << "[2001:db8::1]:443" << "https://[2001:db8::1]:443/x";
        QTest::newRow("empty host") << "https://old.test/x" << "" << "https:/x";
    }
    void setEndpoint()
    {
        QFETCH(QString, url);
        QFETCH(QString, endpoint);
        QFETCH(QString, expected);
        NetworkRequest r = NetworkRequest::get(QUrl(url));
        r.setEndpoint(endpoint);
        QCOMPARE(r.url().toString(QUrl::FullyEncoded), expected);
    }

    void jsonParsesOrLogs()
    {
        LogCapture capture;
        NetworkResult failed;
        failed.requestId = QStringLiteral("41");
        failed.httpStatus = 404;
        failed.error = NetworkError(203, QStringLiteral("not found"), 404);
        QVERIFY(!failed.ok());
        QCOMPARE(failed.httpStatus, 404);
        QVERIFY(failed.json().isNull());
        const QList<QJsonObject> lines = capture.diagnostics(QStringLiteral("[Network][RequestDiagnostic]: "));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value("event").toString(), QStringLiteral("response_parse_failed"));
        QCOMPARE(lines[0].value("requestId").toString(), QStringLiteral("41"));
        QCOMPARE(lines[0].value("parseErrorCode").toInt(), int(QJsonParseError::IllegalValue));
        QCOMPARE(lines[0].value("parseOffset").toInt(), 0);
        QCOMPARE(lines[0].keys().size(), 4);

        NetworkResult good;
        good.body = "{}";
        QVERIFY(good.ok());
        const QJsonDocument doc = good.json();
        QVERIFY(doc.isObject());
        QVERIFY(doc.object().isEmpty());
        QCOMPARE(capture.diagnostics(QStringLiteral("[Network][RequestDiagnostic]: ")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNetworkRecords)
#include "tst_networkrecords.moc"
