#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

#include "devPanelFixture.h"
#include "logCapture.h"
#include "foundation/appSettings.h"
#include "network/elapsedClock.h"
#include "network/remoteConfig.h"
#include "testProfile.h"

namespace {

const QString appliedLine = QStringLiteral("[Network][RemoteConfig]: applied, requestId=");
const QString failedLine = QStringLiteral("[Network][RemoteConfig]: refresh failed, requestId=");

int count(const LogCapture &capture, const QString &prefix)
{
    int n = 0;
    for (const QString &message : capture.messages())
        n += message.contains(prefix) ? 1 : 0;
    return n;
}

int completions(const LogCapture &capture)
{
    return count(capture, appliedLine) + count(capture, failedLine);
}

QJsonObject serving(const QJsonValue &answers)
{
    return {{"routes", QJsonObject{{"GET /qumo.json", answers}}}};
}

QJsonObject body(const QByteArray &text)
{
    return {{"body", QString::fromUtf8(text)}};
}

QJsonObject document(const QJsonObject &content)
{
    return {{"json", content}};
}

int configRequests(const DevPanelServer &panel)
{
    int n = 0;
    for (const QJsonObject &entry : panel.requestLog())
        n += entry.value("path").toString() == QLatin1String("/qumo.json") ? 1 : 0;
    return n;
}

} // namespace

class TestRemoteConfig : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    qint64 now = 5000000;
    std::unique_ptr<DevPanelServer> panel;

    // A fresh configuration object whose only configuration host is the panel.
    std::unique_ptr<RemoteConfig> configFor(const QJsonObject &scenario)
    {
        panel = DevPanelFixture::startInProcess(scenario);
        if (!panel)
            return nullptr;
        qputenv("QUMO_CONFIG_DOMAINS", panel->host().toUtf8());
        return std::make_unique<RemoteConfig>();
    }

    bool refreshAndWait(RemoteConfig &config, const LogCapture &capture)
    {
        const int before = completions(capture);
        config.refresh();
        return QTest::qWaitFor([&] { return completions(capture) == before + 1; }, 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!DevPanelFixture::certificateDir().isEmpty());
        ElapsedClock::setSource([this] { return now; });
    }

    void cleanupTestCase() { ElapsedClock::setSource({}); }

    void validation_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("api");
        QTest::addColumn<QStringList>("version");
        QTest::addColumn<QStringList>("logUpload");
        QTest::addColumn<QString>("paymentReturn");
        QTest::addColumn<QStringList>("plans");
        const QStringList none;

        QTest::newRow("host lower-cased with port") << QByteArray("{\"api_domains\":\"Api.Example.COM:8443\"}") << true
                                                   << QStringList{"api.example.com:8443"} << none << none << ""
                                                   << none;
        QTest::newRow("port with leading zeros") << QByteArray("{\"api_domains\":\"api.example.com:08443\"}") << true
                                                 << QStringList{"api.example.com:08443"} << none << none << ""
                                                 << none;
        QTest::newRow("port 0") << QByteArray("{\"api_domains\":\"api.example.com:0\"}") << false << none << none
                                << none << "" << none;
        QTest::newRow("port 65536") << QByteArray("{\"api_domains\":\"api.example.com:65536\"}") << false << none
                                    << none << none << "" << none;
        QTest::newRow("six port digits") << QByteArray("{\"api_domains\":\"api.example.com:000443\"}") << false << none
                                         << none << none << "" << none;
        QTest::newRow("array trimmed, non-strings skipped")
            << QByteArray("{\"api_domains\":[7,\"  Api.Example.com  \",\"\"]}") << true << QStringList{"api.example.com"}
            << none << none << "" << none;
        QTest::newRow("bad host names dropped")
            << QByteArray("{\"api_domains\":[\"a_b.example\",\"-a.example\",\"a-.example\",\"a.example.\",\"https://a.example\","
                          "\"a.example/path\",\"user@a.example\",\"panel\",\"10.0.0.1\"]}")
            << true << QStringList{"panel", "10.0.0.1"} << none << none << "" << none;
        QTest::newRow("http version url dropped, http return url kept")
            << QByteArray("{\"version_url\":\"http://x.example/v.json\",\"payment_return_url\":\"http://x.example/v.json\"}")
            << true << none << none << none << "http://x.example/v.json" << none;
        QTest::newRow("https urls kept as written")
            << QByteArray("{\"version_url\":\" https://x.example/v.json \",\"log_upload_url\":[\"ftp://x.example/u\","
                          "\"https://x.example/u\",\"https://\"]}")
            << true << none << QStringList{"https://x.example/v.json"} << QStringList{"https://x.example/u"} << ""
            << none;
        QTest::newRow("plan urls without userinfo or fragment")
            << QByteArray("{\"subscription_plan_url\":[\"https://u:p@x.example/p\",\"https://x.example/p#f\","
                          "\"https://x.example/p?lang=en\",\"http://x.example/p\"]}")
            << true << none << none << none << "" << QStringList{"https://x.example/p?lang=en"};
        QTest::newRow("only unknown keys") << QByteArray("{\"apiDomains\":\"a.example\",\"other\":1}") << false << none
                                           << none << none << "" << none;
        QTest::newRow("wrong value types") << QByteArray("{\"api_domains\":{\"a\":\"b\"},\"version_url\":5}") << false
                                           << none << none << none << "" << none;
        QTest::newRow("array document") << QByteArray("[{\"api_domains\":\"a.example\"}]") << false << none << none
                                        << none << "" << none;
        QTest::newRow("not json") << QByteArray("api_domains=a.example") << false << none << none << none << ""
                                  << none;
    }

    void validation()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(QStringList, api);
        QFETCH(QStringList, version);
        QFETCH(QStringList, logUpload);
        QFETCH(QString, paymentReturn);
        QFETCH(QStringList, plans);

        auto config = configFor(serving(::body(body)));
        QVERIFY(config);
        LogCapture capture;
        QVERIFY(refreshAndWait(*config, capture));
        QCOMPARE(count(capture, appliedLine), accepted ? 1 : 0);
        QCOMPARE(config->apiDomainPool().endpoints(), api);
        QCOMPARE(config->versionUrlPool().endpoints(), version);
        QCOMPARE(config->logUploadUrlPool().endpoints(), logUpload);
        QCOMPARE(config->paymentReturnUrl(), paymentReturn);
        QCOMPARE(config->subplanUrlPool().endpoints(), plans);
    }

    void laterDocumentsKeepWhatTheyLeaveOut()
    {
        auto config = configFor(serving(QJsonArray{
            document({{"api_domains", QJsonArray{"a.example", "b.example"}},
                      {"payment_return_url", QJsonArray{"https://pay.example/1", "https://pay.example/2"}}}),
            document({{"version_url", "https://v.example/v.json"}}),
            body("{}"),
        }));
        QVERIFY(config);
        QCOMPARE(config->paymentReturnUrl(), QString());
        LogCapture capture;
        QVERIFY(refreshAndWait(*config, capture));
        QCOMPARE(config->paymentReturnUrl(), QStringLiteral("https://pay.example/1"));
        QVERIFY(refreshAndWait(*config, capture));
        QVERIFY(refreshAndWait(*config, capture));
        QCOMPARE(count(capture, appliedLine), 2);
        QCOMPARE(count(capture, failedLine), 1);
        QCOMPARE(config->apiDomainPool().endpoints(), QStringList({"a.example", "b.example"}));
        QCOMPARE(config->versionUrlPool().endpoints(), QStringList({"https://v.example/v.json"}));
        QCOMPARE(config->paymentReturnUrl(), QStringLiteral("https://pay.example/1"));
    }

    void planUrlsChangedOnlyOnADifferentList()
    {
        const QJsonArray ab{"https://a.example/p", "https://b.example/p"};
        const QJsonArray ba{"https://b.example/p", "https://a.example/p"};
        auto config = configFor(serving(QJsonArray{
            document({{"subscription_plan_url", ab}}),
            document({{"subscription_plan_url", ab}}),
            document({{"api_domains", "a.example"}}),
            document({{"subscription_plan_url", ba}}),
        }));
        QVERIFY(config);
        QSignalSpy changed(config.get(), &RemoteConfig::subplanUrlsChanged);
        LogCapture capture;
        const QList<int> expected{1, 1, 1, 2};
        for (int n : expected) {
            QVERIFY(refreshAndWait(*config, capture));
            QCOMPARE(changed.size(), n);
        }
        QCOMPARE(config->subplanUrlPool().endpoints(), QStringList({"https://b.example/p", "https://a.example/p"}));
    }

    void waitersRunInOrderUnlessTheirContextIsGone()
    {
        auto config = configFor(serving(document({{"api_domains", "a.example"}})));
        QVERIFY(config);
        QStringList calls;
        auto first = std::make_unique<QObject>();
        auto second = std::make_unique<QObject>();
        config->whenReady(first.get(), [&] { calls << "first"; });
        QCOMPARE(configRequests(*panel), 0); // the request goes out from the event loop
        config->whenReady(second.get(), [&] { calls << "second"; });
        config->whenReady(nullptr, [&] {
            calls << "third";
            config->whenReady(nullptr, [&] { calls << "nested"; });
        });
        second.reset();
        QVERIFY(calls.isEmpty());
        QTRY_COMPARE(calls, QStringList({"first", "third", "nested"}));
        QCOMPARE(configRequests(*panel), 1);

        // Once a document is applied nothing waits any more.
        now += 10000000;
        config->whenReady(nullptr, [&] { calls << "later"; });
        QCOMPARE(calls.last(), QStringLiteral("later"));
    }

    void failedRefreshCountsAsReadyFor30Seconds()
    {
        auto config = configFor(serving(QJsonObject{{"status", 503}}));
        QVERIFY(config);
        int ready = 0;
        config->whenReady(nullptr, [&] { ++ready; });
        QTRY_COMPARE(ready, 1);
        QCOMPARE(configRequests(*panel), 1);

        now += 29999;
        config->whenReady(nullptr, [&] { ++ready; });
        QCOMPARE(ready, 2);

        now += 1;
        config->whenReady(nullptr, [&] { ++ready; });
        QCOMPARE(ready, 2);
        QTRY_COMPARE(ready, 3);
        QCOMPARE(configRequests(*panel), 2);
        QVERIFY(config->apiDomainPool().endpoints().isEmpty());
    }

    void refreshIfStaleWaits300Seconds()
    {
        auto config = configFor(serving(document({{"api_domains", "a.example"}})));
        QVERIFY(config);
        LogCapture capture;
        config->refreshIfStale(); // never refreshed: refreshes
        QTRY_COMPARE(completions(capture), 1);
        now += 299999;
        config->refreshIfStale();
        QTest::qWait(50);
        QCOMPARE(configRequests(*panel), 1);
        now += 1;
        config->refreshIfStale();
        QTRY_COMPARE(completions(capture), 2);
        QCOMPARE(configRequests(*panel), 2);
    }

    void legacyKeysGoAndTheWinningHostIsRemembered()
    {
        {
            QSettings settings = appSettings();
            settings.setValue("network/remoteConfig", "{\"api_domains\":\"old.example\"}");
            settings.setValue("network/remoteConfigPath", "/old.json");
            settings.setValue("network/preferredApiHost", "old.example");
            settings.setValue("subscriptionPresentation/cache", "{}");
            settings.setValue("subscriptionPresentation/revision", 3);
            settings.setValue("network/keep", "yes");
        }
        auto config = configFor(serving(document({{"api_domains", "a.example"}})));
        QVERIFY(config);
        {
            QSettings settings = appSettings();
            for (const char *gone : {"network/remoteConfig", "network/remoteConfigPath", "network/preferredApiHost",
                                     "subscriptionPresentation/cache", "subscriptionPresentation/revision"})
                QVERIFY2(!settings.contains(gone), gone);
            QCOMPARE(settings.value("network/keep").toString(), QStringLiteral("yes"));
        }
        LogCapture capture;
        QVERIFY(refreshAndWait(*config, capture));
        const QString expected =
            "sha256:"
            + QString::fromLatin1(QCryptographicHash::hash(panel->host().toUtf8(), QCryptographicHash::Sha256).toHex());
        QCOMPARE(appSettings().value("network/preferred/configDomains").toString(), expected);
    }

    void builtInHostsAreReservedPlaceholders()
    {
        const QStringList builtIn = RemoteConfig::builtInConfigDomains();
        QCOMPARE(builtIn.size(), 23);
        for (const QString &host : builtIn)
            QVERIFY2(host.endsWith(QLatin1String(".invalid")), qPrintable(host));
    }
};

QTEST_GUILESS_MAIN(TestRemoteConfig)
#include "tst_remoteconfig.moc"
