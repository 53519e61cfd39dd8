/*
 * Takes StoreHandler through paying for an order: the checkout call, the answers it accepts, and
 * the status requests that follow. checkoutOrder() has its result and signal ready when it
 * returns, while fetchOrderStatus() only starts a request and reports later through a signal, so
 * the status tests wait on a spy. Tests that need a certain answer set a route after signing in;
 * the others rely on what the panel serves by itself.
 */
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include "authTestSupport.h"
#include "network/remoteConfig.h"
#include "storeTestSupport.h"
#include "testProfile.h"

using namespace AuthTestSupport;
using namespace SubscribeTestSupport;
using namespace StoreTestSupport;

// Checkout and the order status against the development panel: the reply forms of a checkout and
// its body, the status polling and its cancel, and the sample scenario from the quote to a paid
// order.
class TestStoreCheckout : public StoreTestCase
{
    Q_OBJECT

private slots:
    // ---- Checkout ----------------------------------------------------------------------------

    void checkoutReplyForms_data()
    {
        // A row gives the panel's reply, the signal expected from it, that signal's arguments as
        // strings and the return value. For a ready checkout the arguments start with the checkout
        // link, the type, the pay link and the QR code.
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("result");

        const auto data = [](const QJsonObject &fields) { return success(fields); };
        const QString page = "https://pay.example.com/c/1";
        QTest::newRow("checkout page") << data({{"type", "url"}, {"checkout_url", page}}) << "ready"
                                       << QStringList({page, "url", "", "", ""}) << true;
        // The pay link has its own place: it arrives as the third argument and the first stays
        // empty.
        QTest::newRow("pay_url only") << data({{"type", "url"}, {"pay_url", page}}) << "ready"
                                      << QStringList({"", "url", page, "", ""}) << true;
        // An empty payurl counts as missing, so pay_url is used; the next row shows that payurl
        // goes first when both are filled.
        QTest::newRow("empty payurl gives way to pay_url")
            << data({{"type", "url"}, {"payurl", ""}, {"pay_url", page}}) << "ready"
            << QStringList({"", "url", page, "", ""}) << true;
        QTest::newRow("payurl wins") << data({{"type", "url"}, {"payurl", page}, {"pay_url", "https://b.example"}})
                                     << "ready" << QStringList({"", "url", page, "", ""}) << true;
        // The QR text is passed on with its app scheme. It is content to be drawn as a code,
        // unlike the link fields, where such schemes are refused below.
        QTest::newRow("qr code only") << data({{"type", "qr"}, {"qrcode", "weixin://wxpay/x"}}) << "ready"
                                      << QStringList({"", "qr", "", "weixin://wxpay/x", ""}) << true;
        // Paid from the balance there is nothing to open, so another signal is used, carrying the
        // order number given to the call.
        QTest::newRow("balance") << data({{"type", "balance"}}) << "balance" << QStringList({"ORDER-9"}) << true;
        QTest::newRow("balance with a null link") << data({{"type", "balance"}, {"checkout_url", QJsonValue::Null}})
                                                  << "balance" << QStringList({"ORDER-9"}) << true;
        // A usable link outweighs the type: the order still has to be paid on that page, so it
        // must not be reported as completed.
        QTest::newRow("balance with a link is a link")
            << data({{"type", "balance"}, {"checkout_url", page}}) << "ready"
            << QStringList({page, "balance", "", "", ""}) << true;
        // The type is compared with its case. With a capital B it is not a balance payment, and
        // without a link there is nothing left to offer.
        QTest::newRow("Balance with a capital B") << data({{"type", "Balance"}}) << "failed"
                                                  << QStringList({"No checkout URL in response"}) << false;
        // A number is not turned into text; it reads as an empty link and ends in the same error
        // as a missing one.
        QTest::newRow("numeric link reads as empty") << data({{"type", "url"}, {"checkout_url", 5}}) << "failed"
                                                     << QStringList({"No checkout URL in response"}) << false;
        QTest::newRow("script link is refused")
            << data({{"type", "url"}, {"checkout_url", "javascript:alert(1)"}}) << "failed"
            << QStringList({"No checkout URL in response"}) << false;
        // Links are judged one by one, so a refused app link does not take the web link down with
        // it.
        QTest::newRow("app link is refused, web link kept")
            << data({{"type", "url"}, {"pay_url", page}, {"urlscheme", "alipays://platformapi/x"}}) << "ready"
            << QStringList({"", "url", page, "", ""}) << true;
        // A refused link counts as no link. For the balance type that leaves a completed payment,
        // here and in the next two rows, whereas the url type with the same kind of link fails.
        QTest::newRow("balance with a refused file link")
            << data({{"type", "balance"}, {"checkout_url", "file:///etc/passwd"}}) << "balance"
            << QStringList({"ORDER-9"}) << true;
        QTest::newRow("balance with only an app link")
            << data({{"type", "balance"}, {"urlscheme", "alipays://platformapi/x"}}) << "balance"
            << QStringList({"ORDER-9"}) << true;
        QTest::newRow("balance with an app pay link")
            << data({{"type", "balance"}, {"payurl", "myapp://pay?order=9"}}) << "balance"
            << QStringList({"ORDER-9"}) << true;
        QTest::newRow("url type with only an app link is no payment")
            << data({{"type", "url"}, {"urlscheme", "alipays://platformapi/x"}}) << "failed"
            << QStringList({"No checkout URL in response"}) << false;
        QTest::newRow("refused") << QJsonObject{{"msg", "order closed"}} << "failed" << QStringList({"order closed"})
                                 << false;
        // Without a message from the panel a fixed text is used, so the user does not see an empty
        // error.
        QTest::newRow("refused without msg") << QJsonObject{{"code", 1}} << "failed"
                                             << QStringList({"Failed to checkout"}) << false;
    }

    // The call must end in exactly one of three signals. The sum over the spies catches a second
    // signal of another kind, and the choice by outcome then checks that it was the right one.
    void checkoutReplyForms()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, outcome);
        QFETCH(QStringList, args);
        QFETCH(bool, result);
        QVERIFY(signIn());
        route("POST " + checkoutPath, json(reply));
        QSignalSpy ready(store.get(), &StoreHandler::checkoutReady);
        QSignalSpy balance(store.get(), &StoreHandler::balanceCheckoutCompleted);
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        QCOMPARE(store->checkoutOrder("ORDER-9"), result);
        QCOMPARE(ready.size() + balance.size() + failed.size(), 1);
        QSignalSpy &spy = outcome == "ready" ? ready : outcome == "balance" ? balance : failed;
        QCOMPARE(spy.size(), 1);
        QStringList got;
        // The arguments are turned into strings, so that the five of checkoutReady and the single
        // one of the other signals fit the same column.
        for (const QVariant &value : spy.first())
            got << value.toString();
        QCOMPARE(got, args);
        // Loading has to end on the failed paths as well, or the interface would stay busy.
        QVERIFY(!store->isLoading());
    }

    void checkoutBody_data()
    {
        QTest::addColumn<QString>("orderNo");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("updateUrl");
        QTest::addColumn<QJsonObject>("body");

        // A marker for the address from the remote configuration, which the test puts in its place
        // when it builds the expected body.
        const QString fallback = "[remote configuration]";
        QTest::newRow("device trimmed, return address from the update page")
            << "ORDER-1" << "  desktop " << "https://example.com/download/?channel=1#top"
            << QJsonObject{{"orderNo", "ORDER-1"}, {"returnUrl", "https://example.com/download"}, {"device", "desktop"}};
        // A device of blanks is empty once trimmed, and the key is then left out instead of being
        // sent empty. Both closing slashes of the address go.
        QTest::newRow("blank device left out") << "ORDER-1" << "   " << "https://example.com//"
                                               << QJsonObject{{"orderNo", "ORDER-1"}, {"returnUrl", "https://example.com"}};
        QTest::newRow("no update address: the remote configuration's")
            << "ORDER-1" << QString() << QString() << QJsonObject{{"orderNo", "ORDER-1"}, {"returnUrl", fallback}};
        // Without a host the text cannot serve as a return address, so the configured one is used.
        // The empty order number is sent as it is; checkout does not reject it beforehand.
        QTest::newRow("update address without host") << "" << QString() << "download/page"
                                                     << QJsonObject{{"orderNo", ""}, {"returnUrl", fallback}};
    }

    void checkoutBody()
    {
        QFETCH(QString, orderNo);
        QFETCH(QString, device);
        QFETCH(QString, updateUrl);
        QFETCH(QJsonObject, body);
        if (body.value("returnUrl").toString() == "[remote configuration]")
            body.insert("returnUrl", RemoteConfig::instance().paymentReturnUrl());
        QVERIFY(signIn());
        // The lambda copies updateUrl, because the store keeps the function and a reference to the
        // local variable could outlive it.
        store->setUpdateUrlSource([updateUrl] { return updateUrl; });
        const qsizetype from = mark();
        QVERIFY(store->checkoutOrder(orderNo, device));
        // value(0) yields an empty object if nothing was sent, so the comparison fails with a
        // message instead of reading past the end of the list.
        const QJsonObject sent = requestsTo(*panel, checkoutPath, from).value(0);
        QCOMPARE(sentBody(sent), body);
        QCOMPARE(header(sent, "Authorization"), sessionToken);
    }

    // Without a session the failure is reported within the call, so the spy is read without
    // waiting.
    void checkoutWhileSignedOut()
    {
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        QVERIFY(!store->checkoutOrder("ORDER-1"));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Not logged in"));
    }

    // ---- Order status ------------------------------------------------------------------------

    void statusPollingFollowsTheOrder()
    {
        // No route is set, so the panel's own order is polled: it answers pending (1) first and
        // paid (2) on the next request.
        QVERIFY(signIn());
        QSignalSpy updated(store.get(), &StoreHandler::orderStatusUpdated);
        const qsizetype from = mark();
        QVERIFY(store->fetchOrderStatus("SAMPLE-ORDER-0001"));
        // The repeated call still returns true, since the order is already being asked for. The
        // log shows the difference: three calls in this test, two requests.
        QVERIFY(store->fetchOrderStatus("SAMPLE-ORDER-0001")); // one in flight: nothing more sent
        QVERIFY(updated.wait(5000));
        QCOMPARE(updated.last(), QList<QVariant>({"SAMPLE-ORDER-0001", 1})); // pending
        QVERIFY(store->fetchOrderStatus("SAMPLE-ORDER-0001"));
        QVERIFY(updated.wait(5000));
        QCOMPARE(updated.last(), QList<QVariant>({"SAMPLE-ORDER-0001", 2})); // paid
        const QList<QJsonObject> sent = requestsTo(*panel, orderDetailPath, from);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].value("query").toString(), QStringLiteral("order_no=SAMPLE-ORDER-0001"));
        QCOMPARE(header(sent[0], "Authorization"), sessionToken);
    }

    // A cancel has to cover replies that are still on their way. The first half asks once and
    // cancels; the second asks for the same order again, where the order number cannot tell the
    // old reply from the new one.
    void cancelledStatusRepliesAreDropped()
    {
        QVERIFY(signIn());
        route("GET " + orderDetailPath,
              delayed(json(success(QJsonObject{{"order_no", "A"}, {"status", 1}})), 300));
        QSignalSpy updated(store.get(), &StoreHandler::orderStatusUpdated);
        QSignalSpy failed(store.get(), &StoreHandler::orderStatusFailed);
        QVERIFY(store->fetchOrderStatus("A"));
        store->cancelOrderStatusPolling();
        // Waits 600 ms for an answer delayed by 300 ms, so a reply that got through would have
        // been counted by now.
        QTest::qWait(600);
        QCOMPARE(updated.size() + failed.size(), 0);

        // A request sent before a cancel never counts, even when the same order is asked again.
        route("GET " + orderDetailPath, QJsonArray{delayed(json(success(QJsonObject{{"order_no", "A"}, {"status", 1}})), 300),
                                               json(success(QJsonObject{{"order_no", "A"}, {"status", 2}}))});
        // Taken after the first half, so the request sent there does not satisfy the wait for the
        // new one below.
        const qsizetype from = mark();
        QVERIFY(store->fetchOrderStatus("A"));
        // The first request has reached the panel (and takes the delayed answer) before the cancel.
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(*panel, orderDetailPath, from).size(), 1, 5000);
        store->cancelOrderStatusPolling();
        QVERIFY(store->fetchOrderStatus("A"));
        QVERIFY(updated.wait(5000));
        // The second request is answered at once and the first after 300 ms. This further wait
        // gives the late status 1 time to arrive, so that the single update with status 2 means it
        // was dropped.
        QTest::qWait(500);
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated.first(), QList<QVariant>({"A", 2}));
    }

    // The result tells whether polling could start, not whether it succeeded. The first two rows
    // are turned down on the spot and return false; the others return true and fail when the
    // answer comes.
    void statusFailures_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("orderNo");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("result");

        QTest::newRow("signed out") << false << "A" << QJsonObject() << "Not logged in" << false;
        QTest::newRow("no order number") << true << "" << QJsonObject() << "Missing order number" << false;
        // For HTTP 429 the handler uses its own text and ignores the message x in the body; a
        // refusal in an ordinary reply, as in the next row, passes the panel's message on.
        QTest::newRow("transport failure") << true << "A" << json({{"msg", "x"}}, 429) << "Too many requests" << true;
        QTest::newRow("refused") << true << "A" << json({{"msg", "no such order"}}) << "no such order" << true;
        QTest::newRow("empty message") << true << "A" << json({{"code", 1}}) << "Failed to fetch order status" << true;
    }

    void statusFailures()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, orderNo);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, error);
        QFETCH(bool, result);
        if (signedIn)
            QVERIFY(signIn());
        // Rows without an answer are the ones that fail before anything is sent, so they need no
        // route.
        if (!answer.isEmpty())
            route("GET " + orderDetailPath, answer);
        QSignalSpy failed(store.get(), &StoreHandler::orderStatusFailed);
        QCOMPARE(store->fetchOrderStatus(orderNo), result);
        // wait() looks for a new signal. The local failures have already emitted theirs inside the
        // call, so waiting for those would run into the timeout.
        if (result)
            QVERIFY(failed.wait(5000));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first(), QList<QVariant>({orderNo, error}));
    }

    // A reply with an empty order number is reported under the number that was asked for, so B-7
    // and not an empty string reaches the listener.
    void statusWithoutOrderNumberNamesThePolledOne()
    {
        QVERIFY(signIn());
        route("GET " + orderDetailPath, json(success(QJsonObject{{"order_no", ""}, {"status", 2}})));
        QSignalSpy updated(store.get(), &StoreHandler::orderStatusUpdated);
        QVERIFY(store->fetchOrderStatus("B-7"));
        QVERIFY(updated.wait(5000));
        QCOMPARE(updated.first(), QList<QVariant>({"B-7", 2}));
    }

    // ---- The sample scenario, start to end ---------------------------------------------------

    void sampleScenarioFromQuoteToPaid()
    {
        // The later steps build on this: the quote and the order need the session and the loaded
        // plans, and the status requests follow the checkout as they would in use.
        QVERIFY(signInWithSnapshot());
        QVERIFY(load(true));
        QVERIFY(store->preCreateOrder(1, 3, 2));
        QCOMPARE(store->calculatedPrice(), 40.5); // the sample's quote for three months: 3 × 15.00 less 10 %
        QSignalSpy created(store.get(), &StoreHandler::orderCreated);
        QVERIFY(store->createOrder(1, 3, 2));
        QCOMPARE(created.first().first().toString(), QStringLiteral("SAMPLE-ORDER-0002")); // a renewal
        QSignalSpy ready(store.get(), &StoreHandler::checkoutReady);
        QVERIFY(store->checkoutOrder("SAMPLE-ORDER-0002"));
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.first().first().toString(),
                 "https://" + panel->host() + "/payment/checkout?order_no=SAMPLE-ORDER-0001");
        QSignalSpy updated(store.get(), &StoreHandler::orderStatusUpdated);
        QVERIFY(store->fetchOrderStatus("SAMPLE-ORDER-0002"));
        QVERIFY(updated.wait(5000));
        QVERIFY(store->fetchOrderStatus("SAMPLE-ORDER-0002"));
        QVERIFY(updated.wait(5000));
        // The spy has kept both updates, so the path from pending (1) to paid (2) is checked in
        // order and not just its end.
        QCOMPARE(updated[0].value(1).toInt(), 1);
        QCOMPARE(updated[1].value(1).toInt(), 2);
    }
};

// Starts the tests with a QCoreApplication and no display; the moc output for the class above is
// included right after it.
QTEST_GUILESS_MAIN(TestStoreCheckout)
#include "tst_storecheckout.moc"
