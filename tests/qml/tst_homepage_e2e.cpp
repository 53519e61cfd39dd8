// The module's home page with the real connection controller, account and subscription objects,
// against the in-process development panel and the development engine beside the test: a click
// on the connect control connects, a second click disconnects.
#include <QQmlContext>
#include <QQuickItem>
#include <QtTest>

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

private slots:
    void initTestCase()
    {
        QVERIFY(ServiceFixture::setUp());
        QVERIFY(ServiceFixture::fetchedSubscriptions().subscriptionCount() > 0);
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
};

QTEST_MAIN(TestHomePageE2E)
#include "tst_homepage_e2e.moc"
