// The rewards page with the real account, subscription and store objects against the in-process
// development panel serving the sample scenario: the account's invite code and points arrive,
// the one redeemable plan (the held plan, so a renewal) is redeemed through the drawer as a
// balance order, and a points order that answers with a payment link ends without blocking.
#include <QJsonObject>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

#include "quickItemHost.h"
#include "storeTestSupport.h"
#include "testProfile.h"

using namespace StoreTestSupport;

class TestRewardPageE2E : public QObject, public StoreFixture
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    std::unique_ptr<QuickItemHost> host;
    QQuickItem *page = nullptr;

    QQuickItem *item(const char *name, QQuickItem *scope = nullptr) const
    {
        return host->find(QLatin1String(name), scope);
    }
    // The drawer draws in the window's overlay, outside the page's item tree.
    QObject *drawer() const { return page->findChild<QObject *>(QStringLiteral("redeemCheckoutDrawer")); }
    QQuickItem *drawerItem(const char *name) const
    {
        return item(name, drawer()->property("contentItem").value<QQuickItem *>());
    }
    QString banner() const
    {
        QQuickItem *flash = item("redeemFlash");
        if (!flash || !flash->property("active").toBool())
            return {};
        return flash->property("title").toString() + '|' + flash->property("message").toString();
    }
    // The last request to path, as the panel logged it.
    QJsonObject lastRequest(const QString &method, const QString &path) const
    {
        const QList<QJsonObject> log = panel->requestLog();
        for (auto it = log.crbegin(); it != log.crend(); ++it) {
            if (it->value("method").toString() == method && it->value("path").toString() == path)
                return *it;
        }
        return {};
    }
    int userInfoRequests() const
    {
        int count = 0;
        for (const QJsonObject &entry : panel->requestLog())
            count += entry.value("path").toString() == QLatin1String("/v1/public/user/info") ? 1 : 0;
        return count;
    }

    // Opens the drawer from the page's redeem button and presses its button.
    void redeem()
    {
        QTRY_VERIFY_WITH_TIMEOUT(page->property("rewardStorePlanReady").toBool(), 10000);
        host->click(item("redeemButton"), "the redeem button");
        QTRY_VERIFY(drawer()->property("opened").toBool());
        QQuickItem *submit = drawerItem("submitButton");
        QVERIFY(submit);
        QTRY_VERIFY(submit->isEnabled());
        host->click(submit, "the drawer's redeem button");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startPanel());
        resetStore();
        QVERIFY(signInWithSnapshot());

        host = std::make_unique<QuickItemHost>(QStringLiteral(QUMO_QML_IMPORT_DIR));
        QQmlContext *context = host->context();
        context->setContextProperty(QStringLiteral("auth"), auth.get());
        context->setContextProperty(QStringLiteral("subscribeHandler"), handler.get());
        context->setContextProperty(QStringLiteral("store"), store.get());
        page = host->create("RewardPage { width: 460; height: 860; active: true }", QSize(460, 860));
        QVERIFY2(page, qPrintable(host->errorString()));
    }

    void cleanupTestCase()
    {
        page = nullptr;
        host.reset();
        releaseStore();
    }

    void accountDataArrives()
    {
        // The sample account: invite code SAMPLE1, 2500 hundredths of points, holding plan 1.
        QTRY_COMPARE_WITH_TIMEOUT(item("inviteCodeText")->property("text").toString(), QStringLiteral("SAMPLE1"), 10000);
        QTRY_COMPARE(item("pointsBalanceText")->property("text").toString(), QStringLiteral("25.00"));
        QTRY_VERIFY_WITH_TIMEOUT(store->hasStoreData(), 10000);
        QTRY_COMPARE(item("optionCost")->property("text").toString(), QStringLiteral("15 points"));
        QCOMPARE(item("optionLabel")->property("text").toString(), QStringLiteral("Monthly Pass"));
    }

    void redemptionPaidFromThePoints()
    {
        // The sample's own checkout: a points order is a balance checkout.
        route("POST " + checkoutPath, sampleRoutes().value("POST " + checkoutPath));
        const int userInfoBefore = userInfoRequests();
        redeem();

        QTRY_COMPARE_WITH_TIMEOUT(banner(),
                                  QStringLiteral("Redeemed|Your subscription was redeemed. Refreshing your plan now..."),
                                  10000);
        QVERIFY(!page->property("redeemCheckoutInProgress").toBool());
        QTRY_VERIFY(!drawer()->property("visible").toBool());

        // The held plan is renewed with the balance method (id 1 in the sample), one unit.
        const QJsonObject renewal = AuthTestSupport::sentBody(lastRequest("POST", renewalPath));
        QCOMPARE(renewal.value("payment").toInt(), 1);
        QCOMPARE(renewal.value("quantity").toInt(), 1);
        QCOMPARE(renewal.value("user_subscribe_id").toInt(), 101);
        QVERIFY(!renewal.contains("coupon"));
        const QJsonObject checkout = AuthTestSupport::sentBody(lastRequest("POST", checkoutPath));
        QCOMPARE(checkout.value("orderNo").toString(), QStringLiteral("SAMPLE-BALANCE-0002"));
        QVERIFY2(!checkout.contains("device"), "a points order names no device");
        QTRY_VERIFY_WITH_TIMEOUT(userInfoRequests() > userInfoBefore, 10000);
    }

    void paymentLinkEndsTheWait()
    {
        // A checkout that answers a points order with a payment link, which it should not.
        route("POST " + checkoutPath,
              AuthTestSupport::json(success(QJsonObject{{"type", "url"}, {"checkout_url", "https://pay.example.com/c/1"}})));
        QTRY_VERIFY_WITH_TIMEOUT(!item("redeemFlash")->property("active").toBool(), 10000);
        redeem();

        QTRY_VERIFY_WITH_TIMEOUT(banner().startsWith(QLatin1String("Redemption not confirmed|")), 10000);
        QVERIFY(!page->property("redeemCheckoutInProgress").toBool());
        QTRY_VERIFY(!drawer()->property("visible").toBool());
        QVERIFY(item("redeemButton")->isEnabled());
    }
};

QTEST_MAIN(TestRewardPageE2E)
#include "tst_rewardpage_e2e.moc"
