// The module's home page with the real connection controller, account and subscription objects,
// against the in-process development panel and the development engine beside the test: a click
// on the connect control connects, a second click disconnects.
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

#include "config/appConfig.h"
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
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> page;

    // List delegates have only a visual parent, so the search walks the item tree.
    static QQuickItem *findItem(QQuickItem *root, const QString &name)
    {
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *item(const char *name) const { return findItem(page.get(), QLatin1String(name)); }

    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, name);
        QTRY_VERIFY(target->isVisible() && target->width() > 0);
        QTest::qWait(20);
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    QString statusText() const { return item("statusText")->property("text").toString(); }

private slots:
    void initTestCase()
    {
        QVERIFY(ServiceFixture::setUp());
        QVERIFY(ServiceFixture::fetchedSubscriptions().subscriptionCount() > 0);
        // System-proxy mode through the file-backed store: no elevation involved.
        AppConfig::instance().setTunEnabled(false);

        controller = ServiceFixture::makeService();
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral(QUMO_QML_IMPORT_DIR));
        const QString settingsPath = TestProfile::root() + QStringLiteral("/config/qumo/qumo.ini");
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(
            QStringLiteral("appInfo"),
            QVariantMap{{QStringLiteral("settingsFilePath"), settingsPath},
                        {QStringLiteral("settingsFileUrl"), QUrl::fromLocalFile(settingsPath)}});
        context->setContextProperty(QStringLiteral("auth"), &ServiceFixture::signedInAuth());
        context->setContextProperty(QStringLiteral("appConfig"), &AppConfig::instance());
        context->setContextProperty(QStringLiteral("service"), controller.get());
        context->setContextProperty(QStringLiteral("subscribeHandler"), &ServiceFixture::fetchedSubscriptions());
        context->setContextProperty(QStringLiteral("subscriptionPresentation"), &SubscriptionPresentation::instance());

        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport appclient\nSubscriptionsPage { width: 460; height: 860; active: true }\n",
                          QUrl(QStringLiteral("qrc:/e2e/HomeHost.qml")));
        page.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(page, qPrintable(component.errorString()));
        window = std::make_unique<QQuickWindow>();
        window->resize(460, 860);
        page->setParentItem(window->contentItem());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanupTestCase()
    {
        page.reset();
        window.reset();
        engine.reset();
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
