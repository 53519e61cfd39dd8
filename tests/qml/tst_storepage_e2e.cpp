// The store page with the real account, subscription and store objects against the in-process
// development panel serving the sample scenario: a plan bought through the no-refund dialog and
// the checkout drawer hands its https checkout link to the link opener (a recorder here, so no
// browser opens), and the payment overlay ends paid once the panel reports the order paid; the
// drawer calls a coupon applied only when the panel's quote took it. Where no browser opens (an
// xdg-open that fails), the overlay says so and offers the link to copy, and still follows the
// order until the panel reports it paid. An order check the panel answers with an error and no
// "msg" reads the client's own text in the language in force, never Qt's English text.
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "browserlessDesktop.h"
#include "storePageHost.h"

using namespace StoreTestSupport;

class TestStorePageE2E : public QObject, public StorePageHost
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    QString state() const { return page->property("paymentState").toString(); }

    static inline const QByteArray pageDeclaration = "StorePage {\n"
                                                     "    width: 460; height: 860; active: true\n"
                                                     "    property var openedLinks: []\n"
                                                     "    property bool recordOnly: true\n"
                                                     "    Component.onCompleted: {\n"
                                                     "        const desktop = LinkOpener.handler\n"
                                                     "        LinkOpener.handler = function (url) {\n"
                                                     "            openedLinks = openedLinks.concat([url]); return recordOnly ? true : desktop(url)\n"
                                                     "        }\n"
                                                     "    }\n"
                                                     // The window's notice of a link no browser took.
                                                     "    LinkFailureNotice {}\n"
                                                     "}";

    // Chooses the one-month option of plan 1 and waits for the drawer with its quote.
    void openDrawerForPlanOne()
    {
        QTRY_VERIFY_WITH_TIMEOUT(store->hasStoreData(), 10000);
        QTRY_VERIFY(!page->property("showingPageLoading").toBool());
        QTRY_VERIFY(item("storePlanOption-1-1"));
        host->click(item("storePlanOption-1-1"), "the one-month option");
        QTRY_VERIFY(popupOpened("noRefundDialog"));
        host->click(popupItem("noRefundDialog", "noRefundUnderstandButton"), "the acknowledgement");
        QTRY_VERIFY_WITH_TIMEOUT(popupOpened("purchaseDrawer"), 5000);
        QTRY_VERIFY(page->property("checkoutPreviewValid").toBool());
    }

    // The detail replies of an order: pending first, then paid.
    static QJsonArray pendingThenPaid(const QString &orderNo)
    {
        QJsonArray replies;
        for (const int status : {1, 2})
            replies.append(QJsonObject{{"json", success(QJsonObject{{"order_no", orderNo}, {"status", status}})}});
        return replies;
    }

    // The one-month option, through the no-refund dialog and the checkout drawer, to the
    // purchase button.
    void buyOneMonth()
    {
        openDrawerForPlanOne();
        if (QTest::currentTestFailed())
            return;
        QQuickItem *submit = popupItem("purchaseDrawer", "submitButton");
        QVERIFY(submit);
        QTRY_VERIFY(submit->isEnabled());
        host->click(submit, "the purchase button");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(hostPage(pageDeclaration), qPrintable(host ? host->errorString() : QStringLiteral("no signed-in account")));
    }

    void cleanupTestCase() { releasePage(); }

    // The sample's quotes again and the drawer closed: choosing a plan starts without a coupon.
    // An order left waiting goes back to the store, which the order left stale, loaded again.
    void cleanup()
    {
        if (page->property("paymentOverlayOpen").toBool()) {
            QMetaObject::invokeMethod(page, "returnToStoreFromPayment");
            QTRY_VERIFY(!page->property("paymentOverlayOpen").toBool());
            QVERIFY(load());
        }
        route("POST " + quotePath, sampleRoutes().value("POST " + quotePath));
        QObject *drawer = popup("purchaseDrawer");
        if (drawer && drawer->property("visible").toBool()) {
            QMetaObject::invokeMethod(drawer, "close");
            QTRY_VERIFY(!drawer->property("visible").toBool());
        }
    }

    // The quote's reply decides the coupon line: a code the panel answered with an empty coupon
    // and no discount was not applied, whatever the user typed.
    void couponLineFollowsTheQuote_data()
    {
        QTest::addColumn<QJsonObject>("quote");
        QTest::addColumn<QString>("line");
        const auto quote = [](const QString &coupon, int couponDiscount) {
            return success(QJsonObject{{"price", 1500}, {"amount", 1500 - couponDiscount}, {"discount", 0},
                                       {"coupon", coupon}, {"coupon_discount", couponDiscount}, {"fee_amount", 0}});
        };
        QTest::newRow("not taken") << quote("", 0) << QStringLiteral("Coupon not applied: SAVE10");
        QTest::newRow("taken with a discount") << quote("SAVE10", 150) << QStringLiteral("Coupon applied: SAVE10");
        QTest::newRow("named without a discount") << quote("SAVE10", 0) << QStringLiteral("Coupon applied: SAVE10");
        QTest::newRow("discount without a name") << quote("", 150) << QStringLiteral("Coupon applied: SAVE10");
    }

    void couponLineFollowsTheQuote()
    {
        QFETCH(QJsonObject, quote);
        QFETCH(QString, line);
        QJsonObject quotes = sampleRoutes().value("POST " + quotePath).toObject();
        QJsonArray cases = quotes.value("cases").toArray();
        cases.prepend(QJsonObject{{"body", QJsonObject{{"coupon", "SAVE10"}}}, {"json", quote}});
        quotes.insert("cases", cases);
        route("POST " + quotePath, quotes);
        openDrawerForPlanOne();

        QQuickItem *applied = popupItem("purchaseDrawer", "appliedCouponText");
        QVERIFY(applied);
        QVERIFY(!applied->isVisible());
        host->typeInto(popupItem("purchaseDrawer", "couponField"), QStringLiteral("SAVE10"), "the coupon field");
        host->click(popupItem("purchaseDrawer", "applyCouponButton"), "apply");
        QTRY_COMPARE(page->property("appliedCoupon").toString(), QStringLiteral("SAVE10"));
        QTRY_VERIFY(!page->property("couponApplyInProgress").toBool());
        QVERIFY(applied->isVisible());
        QCOMPARE(applied->property("text").toString(), line);
        QCOMPARE(page->property("displayedDiscount").toDouble(), quote.value("data").toObject().value("coupon_discount").toDouble() / 100.0);
    }

    void planBoughtThroughTheDrawerEndsPaid()
    {
        // The first visit loads the store after its short deferral.
        QTRY_VERIFY_WITH_TIMEOUT(store->hasStoreData(), 10000);
        QTRY_VERIFY(!page->property("showingPageLoading").toBool());
        QVERIFY(page->property("selectedPaymentIndex").toInt() >= 0);

        // The sample account holds plan 1, so its order is a renewal; the panel reports that order.
        route("GET " + orderDetailPath, pendingThenPaid(QStringLiteral("SAMPLE-ORDER-0002")));
        const qsizetype logStart = panel->requestLog().size();

        buyOneMonth();
        if (QTest::currentTestFailed())
            return;

        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("waiting"), 10000);
        const QStringList links = page->property("openedLinks").toStringList();
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first(), "https://" + panel->host() + "/payment/checkout?order_no=SAMPLE-ORDER-0001");
        QVERIFY(windowItem("paymentReturnButton") && windowItem("paymentReturnButton")->isVisible());

        // The first poll answers pending, the next one (3 s later) paid.
        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("success"), 10000);
        QVERIFY(windowItem("paymentOkButton") && windowItem("paymentOkButton")->isVisible());

        const QStringList requests = storeRequests(logStart);
        const QStringList expected{"POST " + quotePath, "POST " + renewalPath, "POST " + checkoutPath,
                                   "GET " + orderDetailPath + "?order_no=SAMPLE-ORDER-0002"};
        qsizetype at = 0;
        for (const QString &request : expected) {
            at = requests.indexOf(request, at);
            QVERIFY2(at >= 0, qPrintable(request + " in " + requests.join(", ")));
        }

        host->click(windowItem("paymentOkButton"), "OK");
        QTRY_VERIFY(!page->property("paymentOverlayOpen").toBool());
    }

    // The order check fails without a "msg" from the panel: the overlay, in Chinese, says so in
    // the client's own words; neither the panel's address nor Qt's English text reaches it.
    void orderCheckFailureReadsTheClientsText_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("language");
        QTest::newRow("404, plain text") << QJsonObject{{"status", 404}, {"body", "Not Found"}} << "zh";
        QTest::newRow("404, JSON without msg") << QJsonObject{{"status", 404}, {"json", QJsonObject{{"code", 404}}}} << "zh";
        QTest::newRow("400, empty body") << QJsonObject{{"status", 400}} << "zh-Hant";
    }
    void orderCheckFailureReadsTheClientsText()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, language);
        QTRY_VERIFY_WITH_TIMEOUT(store->hasStoreData(), 10000);
        QTRY_VERIFY(!page->property("showingPageLoading").toBool());
        route("GET " + orderDetailPath, QJsonArray{reply});
        page->setProperty("paymentLinkCooldownEndsAtMs", 0.0);
        page->setProperty("paymentLinkCooldownSecondsRemaining", 0);
        host->evaluate("Translations.currentLanguage = \"" + language + "\"");
        const auto english = qScopeGuard([this] { host->evaluate(QStringLiteral("Translations.currentLanguage = \"en\"")); });

        buyOneMonth();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("waiting"), 10000);
        const QString expected = host->evaluate(QStringLiteral("Translations.t(\"error_order_status_failed\")")).toString();
        QVERIFY(expected != host->evaluate(QStringLiteral("Translations.en.error_order_status_failed")).toString());
        QQuickItem *message = windowItem("paymentOverlayMessage");
        QVERIFY(message);
        QTRY_COMPARE_WITH_TIMEOUT(message->property("text").toString(), expected, 10000);

    }

    // The same purchase on a desktop whose xdg-open finds no browser: the order stays open, the
    // window's notice says that no browser could be opened and offers the link, which its button
    // puts on the clipboard, and the overlay follows the order to paid.
    void checkoutWithoutABrowserOffersTheLinkAndFollowsTheOrder_data()
    {
        QTest::addColumn<int>("opener"); // BrowserlessDesktop::Opener
        QTest::newRow("xdg-open fails") << int(BrowserlessDesktop::FailingOpener);
        QTest::newRow("no xdg-open") << int(BrowserlessDesktop::NoOpener);
    }
    void checkoutWithoutABrowserOffersTheLinkAndFollowsTheOrder()
    {
        QFETCH(int, opener);
        BrowserlessDesktop desktop{BrowserlessDesktop::Opener(opener)};
        QVERIFY(desktop.isValid());
        page->setProperty("recordOnly", false);
        page->setProperty("openedLinks", QStringList());
        QGuiApplication::clipboard()->clear();
        QTRY_VERIFY_WITH_TIMEOUT(store->hasStoreData(), 10000);
        QTRY_VERIFY(!page->property("showingPageLoading").toBool());
        route("GET " + orderDetailPath, pendingThenPaid(QStringLiteral("SAMPLE-ORDER-0002")));
        // As when the cooldown of an earlier payment link has run out.
        page->setProperty("paymentLinkCooldownEndsAtMs", 0.0);
        page->setProperty("paymentLinkCooldownSecondsRemaining", 0);

        buyOneMonth();
        if (QTest::currentTestFailed())
            return;

        const QString link = "https://" + panel->host() + "/payment/checkout?order_no=SAMPLE-ORDER-0001";
        QObject *notice = popup("linkFailureNotice");
        QVERIFY(notice);
        QTRY_VERIFY_WITH_TIMEOUT(notice->property("opened").toBool(), 10000);
        if (opener == BrowserlessDesktop::FailingOpener)
            QCOMPARE(desktop.openedLinks(), QStringList{link});
        QCOMPARE(page->property("openedLinks").toStringList(), QStringList{link});
        QCOMPARE(state(), QStringLiteral("waiting"));
        QCOMPARE(popupItem("linkFailureNotice", "linkNoBrowserText")->property("text").toString(),
                 QStringLiteral("No browser could be opened. Copy the link and open it in your browser:"));
        QCOMPARE(popupItem("linkFailureNotice", "linkCopyText")->property("text").toString(), link);
        QVERIFY(windowItem("paymentReturnButton")->isVisible());

        // The drawer is gone (its closing takes input until then).
        QTRY_VERIFY(!popup("purchaseDrawer")->property("visible").toBool());
        QQuickItem *copyButton = popupItem("linkFailureNotice", "linkCopyButton");
        host->click(copyButton, "the copy button");
        QTRY_COMPARE(copyButton->property("text").toString(), QStringLiteral("Link Copied"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), link);
        QMetaObject::invokeMethod(notice, "close");
        QTRY_VERIFY(!notice->property("visible").toBool());

        // Still followed: the panel's second answer is paid.
        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("success"), 10000);
        host->click(windowItem("paymentOkButton"), "OK");
        QTRY_VERIFY(!page->property("paymentOverlayOpen").toBool());
        page->setProperty("recordOnly", true);
    }
};

QTEST_MAIN(TestStorePageE2E)
#include "tst_storepage_e2e.moc"
