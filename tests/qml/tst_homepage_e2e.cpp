// The module's home page with the real connection controller, account and subscription objects,
// against the in-process development panel and the development engine beside the test: a click
// on the connect control connects, a second click disconnects; a subscription whose counters
// the panel sends past the 64-bit range reads as used up and does not connect; a free-plan
// claim the panel answers with an error and no "msg" reads the client's own text in the
// language in force, never Qt's English text.
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQuickItem>
#include <QtTest>

#include <functional>
#include <memory>

#include "config/appConfig.h"
#include "quickItemHost.h"
#include "serviceFixture.h"
#include "subscription/subscriptionPresentation.h"
#include "testProfile.h"

class TestHomePageE2E : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    std::unique_ptr<service> controller;
    std::unique_ptr<QuickItemHost> host;
    QQuickItem *page = nullptr;

    QQuickItem *item(const char *name) const { return host->find(QLatin1String(name)); }
    void click(const char *name) { host->click(name); }

    QString statusText() const { return item("statusText")->property("text").toString(); }

    static inline const QString subscriptionsRoute = QStringLiteral("GET /v1/public/user/subscribe");
    bool subscriptionsReplaced = false;
    QJsonValue sampleSubscriptions;

    // Fetches the account's subscriptions again and waits until the holder has them.
    static bool refetch(const std::function<bool(const QVariantMap &)> &arrived)
    {
        SubscribeHandler &subscriptions = ServiceFixture::fetchedSubscriptions();
        subscriptions.fetchNodes();
        return QTest::qWaitFor([&] {
            return !subscriptions.isLoading() && subscriptions.subscriptionCount() > 0
                   && arrived(subscriptions.getSubscription(0));
        }, 20000);
    }

    // The sample reply as JSON text with the counters of its subscription written in as given:
    // the exact digits reach the client, as a panel would send them. Its plan can be topped up,
    // so once used up it stays on the home page (a used-up plan that cannot is not shown).
    QByteArray replyWithCounters(const QByteArray &traffic, const QByteArray &download, const QByteArray &upload) const
    {
        QJsonObject reply = sampleSubscriptions.toObject().value(QStringLiteral("json")).toObject();
        QJsonObject data = reply.value(QStringLiteral("data")).toObject();
        QJsonArray list = data.value(QStringLiteral("list")).toArray();
        QJsonObject subscription = list.at(0).toObject();
        QJsonObject plan = subscription.value(QStringLiteral("subscribe")).toObject();
        plan.insert(QStringLiteral("replacement"), 500);
        subscription.insert(QStringLiteral("subscribe"), plan);
        for (const char *key : {"traffic", "download", "upload"})
            subscription.insert(QLatin1String(key), QStringLiteral("@%1@").arg(QLatin1String(key)));
        list.replace(0, subscription);
        data.insert(QStringLiteral("list"), list);
        reply.insert(QStringLiteral("data"), data);
        return QJsonDocument(reply)
            .toJson(QJsonDocument::Compact)
            .replace("\"@traffic@\"", traffic)
            .replace("\"@download@\"", download)
            .replace("\"@upload@\"", upload);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ServiceFixture::setUp());
        QVERIFY(ServiceFixture::fetchedSubscriptions().subscriptionCount() > 0);
        sampleSubscriptions = ServiceFixture::panelRoute(subscriptionsRoute);
        // System-proxy mode through the file-backed store: no elevation involved.
        AppConfig::instance().setTunEnabled(false);

        controller = ServiceFixture::makeService();
        host = std::make_unique<QuickItemHost>(QStringLiteral(QUMO_QML_IMPORT_DIR));
        host->publishSettingsFile(TestProfile::root() + QStringLiteral("/config/qumo/qumo.ini"));
        QQmlContext *context = host->context();
        context->setContextProperty(QStringLiteral("auth"), &ServiceFixture::signedInAuth());
        context->setContextProperty(QStringLiteral("appConfig"), &AppConfig::instance());
        context->setContextProperty(QStringLiteral("service"), controller.get());
        context->setContextProperty(QStringLiteral("subscribeHandler"), &ServiceFixture::fetchedSubscriptions());
        context->setContextProperty(QStringLiteral("subscriptionPresentation"), &SubscriptionPresentation::instance());

        page = host->create("SubscriptionsPage { width: 460; height: 860; active: true }", QSize(460, 860));
        QVERIFY2(page, qPrintable(host->errorString()));
    }

    void cleanupTestCase()
    {
        page = nullptr;
        host.reset();
        if (controller && (controller->isConnectedState() || controller->connectionTransitionActive()))
            controller->forceDisconnect(QStringLiteral("test_cleanup"));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->connectionTransitionActive(), 10000);
        controller.reset();
        ServiceFixture::resetEngineAndProxy();
    }

    void cleanup()
    {
        if (!subscriptionsReplaced)
            return;
        subscriptionsReplaced = false;
        ServiceFixture::setPanelRoute(subscriptionsRoute, sampleSubscriptions);
        QVERIFY(refetch([](const QVariantMap &subscription) { return subscription.value("has_remaining_traffic").toBool(); }));
    }

    void connectAndDisconnectByClicking()
    {
        QTRY_VERIFY(item("subscriptionCard"));
        QVERIFY(page->property("hasDisplaySubscription").toBool());
        const QString idle = statusText();

        click("powerMouseArea");
        QTRY_VERIFY_WITH_TIMEOUT(controller->isConnectedState(), 20000);
        QTRY_VERIFY(!controller->connectionTransitionActive());
        QCOMPARE(controller->connectedSubscriptionUrl(), ServiceFixture::subscriptionUrl());
        QTRY_VERIFY(item("subscriptionCard")->property("displayedConnected").toBool());
        QVERIFY2(statusText() != idle, qPrintable(statusText()));
        QVERIFY(!controller->selectedProxyTag().isEmpty());

        click("powerMouseArea");
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isConnectedState() && !controller->connectionTransitionActive(), 20000);
        QVERIFY(!controller->connectionCleanupRequired());
        QTRY_COMPARE(statusText(), idle);
    }

    // Counters past 2^63 - 1 saturate: used traffic past the range is all used, a limit past it
    // the largest limit (never "no limit"). The card shows the plan used up and the connect
    // control says so instead of connecting.
    void countersPastTheRangeReadAsUsedUp_data()
    {
        QTest::addColumn<QByteArray>("traffic");
        QTest::addColumn<QByteArray>("download");
        QTest::addColumn<QByteArray>("upload");
        QTest::addColumn<QString>("allowance");
        const QByteArray hundredGb = "107374182400";
        QTest::newRow("download 2^63") << hundredGb << QByteArray("9223372036854775808") << QByteArray("0")
                                       << QStringLiteral("100 GB");
        QTest::newRow("upload 1e30") << hundredGb << QByteArray("0") << QByteArray("1e30") << QStringLiteral("100 GB");
        QTest::newRow("traffic and download 2^64-1")
            << QByteArray("18446744073709551615") << QByteArray("18446744073709551615") << QByteArray("0") << QString();
    }

    void countersPastTheRangeReadAsUsedUp()
    {
        QFETCH(QByteArray, traffic);
        QFETCH(QByteArray, download);
        QFETCH(QByteArray, upload);
        QFETCH(QString, allowance);
        QVERIFY(ServiceFixture::idle(*controller));
        subscriptionsReplaced = true;
        const QByteArray body = replyWithCounters(traffic, download, upload);
        ServiceFixture::setPanelRoute(subscriptionsRoute,
                                      QJsonObject{{"body", QString::fromUtf8(body)},
                                                  {"headers", QJsonObject{{"Content-Type", "application/json"}}}});
        const qlonglong sampleDownload = ServiceFixture::fetchedSubscriptions().getSubscription(0).value("download").toLongLong();
        QVERIFY(refetch([&](const QVariantMap &subscription) {
            return subscription.value("download").toLongLong() != sampleDownload
                   || subscription.value("upload").toLongLong() != 0;
        }));

        QQuickItem *summary = item("subscriptionSummaryCard");
        QVERIFY(summary);
        // A limit, all of it used.
        QTRY_VERIFY(summary->property("hasTrafficUsageData").toBool());
        QTRY_COMPARE(summary->property("trafficUsageRatio").toDouble(), 1.0);
        QCOMPARE(summary->property("trafficRemainingPercent").toInt(), 0);
        const QString figures = item("trafficFigures")->property("text").toString();
        QVERIFY2(!figures.startsWith(QLatin1String("0 GB")), qPrintable(figures));
        if (!allowance.isEmpty())
            QVERIFY2(figures.endsWith(" / " + allowance), qPrintable(figures));

        click("powerMouseArea");
        QObject *usedUp = page->findChild<QObject *>(QStringLiteral("noRemainingTrafficDialog"));
        QVERIFY(usedUp);
        QTRY_VERIFY(usedUp->property("opened").toBool());
        QTest::qWait(300);
        QVERIFY(ServiceFixture::idle(*controller));
        QMetaObject::invokeMethod(usedUp, "close");
        QTRY_VERIFY(!usedUp->property("visible").toBool());
    }

    void freePlanClaimFailureReadsTheClientsText_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("404, plain text") << QJsonObject{{"status", 404}, {"body", "Not Found"}};
        QTest::newRow("404, JSON without msg") << QJsonObject{{"status", 404}, {"json", QJsonObject{{"code", 404}}}};
        QTest::newRow("400, empty body") << QJsonObject{{"status", 400}};
    }
    void freePlanClaimFailureReadsTheClientsText()
    {
        QFETCH(QJsonObject, reply);
        const QString claimRoute = QStringLiteral("POST /v1/public/subscribe/claim_free");
        const QJsonValue sampleClaim = ServiceFixture::panelRoute(claimRoute);
        ServiceFixture::setPanelRoute(claimRoute, reply);
        const auto restore = qScopeGuard([&] {
            ServiceFixture::setPanelRoute(claimRoute, sampleClaim);
            host->evaluate(QStringLiteral("Translations.currentLanguage = \"en\""));
        });
        host->evaluate(QStringLiteral("Translations.currentLanguage = \"zh\""));

        QMetaObject::invokeMethod(page, "claimFreePlan");
        QQuickItem *flash = item("claimFlash");
        QVERIFY(flash);
        QTRY_VERIFY(flash->property("active").toBool());
        QCOMPARE(flash->property("success").toBool(), false);
        const QString title = host->evaluate(QStringLiteral("Translations.zh.free_plan_claim_failed_title")).toString();
        const QString text = host->evaluate(QStringLiteral("Translations.zh.error_free_plan_claim_failed")).toString();
        QCOMPARE(flash->property("title").toString(), title);
        QCOMPARE(flash->property("message").toString(), text);
        QVERIFY(!page->property("claimFreeInProgress").toBool());
        flash->setProperty("active", false);
    }
};

QTEST_MAIN(TestHomePageE2E)
#include "tst_homepage_e2e.moc"
