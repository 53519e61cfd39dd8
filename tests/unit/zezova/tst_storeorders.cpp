/*
 * Drives a signed-in store through quoting and ordering against a routed panel, and checks what
 * was sent, what came back and in which order signals were raised. A test normally calls ready()
 * for the snapshot and the loaded store, then changes a route, attaches its spies and makes the
 * store call. The store calls return after their replies, so results and requests can be compared
 * on the next line. That wait runs the event loop, which lets single-shot timers act in the middle
 * of an order. Routes set before ready() shape the load itself; routes set after it shape what
 * follows.
 */
#include <QJsonArray>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "authTestSupport.h"
#include "logCapture.h"
#include "storeTestSupport.h"
#include "testProfile.h"

using namespace AuthTestSupport;
using namespace SubscribeTestSupport;
using namespace StoreTestSupport;

namespace {

const QString userSubscribeRequest = "GET " + listPath;

QJsonObject orderReply(const QString &orderNo)
{
    return success(QJsonObject{{"order_no", orderNo}});
}

// A quote reply with these data fields.
QJsonObject quoteReply(const QJsonObject &data)
{
    return success(data);
}

// Money fields are whole hundredths: price 1999 is read as 19.99, amount 1799 as 17.99 and
// coupon_discount 200 as 2.0. The figures agree with one another, 1999 - 200 = 1799.
const QJsonObject goodQuote{{"price", 1999}, {"amount", 1799}, {"discount", 0},
                            {"coupon", ""},  {"coupon_discount", 200}, {"fee_amount", 0}};

// An undefined value stands for a missing key, which lets a table row leave a field out
// altogether. The object is taken by value, so goodQuote and the rows' base bodies stay unchanged.
QJsonObject withField(QJsonObject object, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

} // namespace

// Quotes and orders against the development panel: the bodies sent, how replies are read, the
// plan checks before and after each wait, and the eligibility over time. Checkout and the order
// status are tst_storecheckout's.
class TestStoreOrders : public StoreTestCase
{
    Q_OBJECT

private slots:
    // ---- Quotes ------------------------------------------------------------------------------

    void quoteBodyAndFields_data()
    {
        QTest::addColumn<QString>("coupon");
        QTest::addColumn<QJsonObject>("body");

        const QJsonObject plain{{"subscribe_id", 2}, {"quantity", 3}, {"payment", 2}};
        QTest::newRow("no coupon: no key") << QString() << plain;
        QTest::newRow("coupon") << "SAVE10" << withField(plain, "coupon", "SAVE10");
        // The coupon is neither trimmed nor treated as empty here: one space is sent as one space.
        QTest::newRow("a single space is a coupon") << " " << withField(plain, "coupon", " ");
    }

    void quoteBodyAndFields()
    {
        QFETCH(QString, coupon);
        QFETCH(QJsonObject, body);
        QVERIFY(ready(noSubscriptionsReply()));
        route("POST " + quotePath, json(quoteReply(goodQuote)));
        // Attached after ready(), so the signals of signing in and loading are not in the list,
        // which is compared whole.
        SignalOrder order(store.get());
        const qsizetype from = mark();
        QVERIFY(store->preCreateOrder(2, 3, 2, coupon));

        const QList<QJsonObject> sent = requestsTo(*panel, quotePath, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sentBody(sent[0]), body);
        QCOMPARE(header(sent[0], "Authorization"), sessionToken);
        QCOMPARE(header(sent[0], "Content-Type"), QStringLiteral("application/json"));
        // The flag rises and falls before the quote is announced, so a receiver of preOrderChanged
        // finds loading finished.
        QCOMPARE(order.names, QStringList({"isLoadingChanged", "isLoadingChanged", "preOrderChanged"}));
        QCOMPARE(store->calculatedPrice(), 19.99);
        QCOMPARE(store->calculatedAmount(), 17.99);
        QCOMPARE(store->couponDiscount(), 2.0);
    }

    void refusedQuoteKeepsThePreviousOne_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("rejectedField");

        QTest::newRow("fractional price") << quoteReply(withField(goodQuote, "price", 1999.5))
                                          << "Failed to calculate order" << "price";
        QTest::newRow("no amount") << quoteReply(withField(goodQuote, "amount", QJsonValue::Undefined))
                                   << "Failed to calculate order" << "amount";
        QTest::newRow("negative coupon discount") << quoteReply(withField(goodQuote, "coupon_discount", -1))
                                                  << "Failed to calculate order" << "coupon_discount";
        // The limit is 4503599627370495; this is 4503599627370496, exactly 2^52 and the first
        // value refused.
        QTest::newRow("price beyond 2^52 - 1") << quoteReply(withField(goodQuote, "price", 4503599627370496.0))
                                               << "Failed to calculate order" << "price";
        // A reply without a quote is refused for its message, not for a field, so no field is
        // expected in the log. An empty message falls back to the general text.
        QTest::newRow("backend message") << QJsonObject{{"msg", "coupon expired"}} << "coupon expired" << QString();
        QTest::newRow("empty message") << QJsonObject{{"msg", ""}} << "Failed to calculate order" << QString();
    }

    void refusedQuoteKeepsThePreviousOne()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, error);
        QFETCH(QString, rejectedField);
        QVERIFY(ready(noSubscriptionsReply()));
        // A good quote comes first so that there are values to keep. The route is replaced before
        // the second call, which then meets the refusal.
        route("POST " + quotePath, json(quoteReply(goodQuote)));
        QVERIFY(store->preCreateOrder(2, 1, 2));

        route("POST " + quotePath, json(reply));
        LogCapture capture;
        SignalOrder order(store.get());
        QVERIFY(!store->preCreateOrder(2, 1, 2));
        // preOrderChanged is absent from this list: the old quote stays, so there is nothing to
        // announce.
        QCOMPARE(order.names, QStringList({"isLoadingChanged", "isLoadingChanged", "operationFailed"}));
        QCOMPARE(store->calculatedPrice(), 19.99);
        QCOMPARE(store->calculatedAmount(), 17.99);
        QCOMPARE(store->couponDiscount(), 2.0);
        // filter() keeps the messages that contain this text. A refused field is logged once, and
        // refusals by message leave no such line.
        const QStringList rejected = capture.messages().filter("[Store][Checkout]: rejected invalid quote field");
        QCOMPARE(rejected.size(), rejectedField.isEmpty() ? 0 : 1);
        if (!rejectedField.isEmpty())
            QVERIFY(rejected[0].endsWith("rejected invalid quote field" + rejectedField));
        Q_UNUSED(error);
    }

    // Shares the rows so that both tests cover the same refusals: the one above checks state and
    // signals, this one the wording.
    void refusedQuoteText_data() { refusedQuoteKeepsThePreviousOne_data(); }

    void refusedQuoteText()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, error);
        QVERIFY(ready(noSubscriptionsReply()));
        route("POST " + quotePath, json(reply));
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        QVERIFY(!store->preCreateOrder(2, 1, 2));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), error);
    }

    void planChecksBeforeAnyRequest_data()
    {
        QTest::addColumn<QJsonObject>("subscriptions");
        QTest::addColumn<bool>("withSnapshot");
        QTest::addColumn<int>("planId");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("error");

        const QJsonObject none = noSubscriptionsReply();
        // Without a snapshot the store cannot tell what the account holds, so it asks for
        // verification rather than calling the plan unavailable. The remaining rows have the
        // snapshot and fail on the plan or the quantity itself.
        QTest::newRow("no eligibility snapshot") << none << false << 2 << 1 << "store_plan_verification_required";
        QTest::newRow("quantity without a price option") << none << true << 2 << 2 << "store_plan_unavailable";
        QTest::newRow("quantity 0") << none << true << 2 << 0 << "store_plan_unavailable";
        QTest::newRow("hidden plan") << none << true << 3 << 1 << "store_plan_unavailable";
        QTest::newRow("unlisted plan") << none << true << 99 << 1 << "store_plan_unavailable";
        // An account with an active paid plan may renew that plan but not buy another one,
        // although plan 2 is open to an account without subscriptions.
        QTest::newRow("holder of plan 1 ordering plan 2")
            << heldPlanReply(7001, 1) << true << 2 << 1 << "store_plan_unavailable";
    }

    void planChecksBeforeAnyRequest()
    {
        QFETCH(QJsonObject, subscriptions);
        QFETCH(bool, withSnapshot);
        QFETCH(int, planId);
        QFETCH(int, quantity);
        QFETCH(QString, error);
        // The other branch signs in and loads the store but brings no subscription snapshot;
        // purchaseEligibilityNeedsTheSnapshot shows that the eligibility is then still unknown.
        if (withSnapshot)
            QVERIFY(ready(subscriptions));
        else
            QVERIFY(signIn() && load(true));
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        const qsizetype from = mark();
        QVERIFY(!store->preCreateOrder(planId, quantity, 2));
        QVERIFY(!store->createOrder(planId, quantity, 2));
        QCOMPARE(failed.size(), 2);
        QCOMPARE(failed[0].first().toString(), error);
        QCOMPARE(failed[1].first().toString(), error);
        // An empty list also rules out createOrder's subscription re-read: these checks come
        // before it.
        QCOMPARE(storeRequests(from), QStringList());
        QVERIFY(!store->isLoading());
    }

    // ---- Orders ------------------------------------------------------------------------------

    void orderIsAPurchaseOrARenewal_data()
    {
        QTest::addColumn<QJsonObject>("subscriptions");
        QTest::addColumn<int>("planId");
        QTest::addColumn<QString>("coupon");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");

        // A purchase names the plan in subscribe_id; a renewal names the held subscription in
        // user_subscribe_id and carries no plan id. Plan 1 and subscription 4501 have different
        // numbers, so a swap would show in the body.
        QTest::newRow("purchase of a plan not held")
            << noSubscriptionsReply() << 2 << QString() << purchasePath
            << QJsonObject{{"subscribe_id", 2}, {"quantity", 1}, {"payment", 2}};
        QTest::newRow("purchase with a coupon")
            << noSubscriptionsReply() << 2 << "SAVE10" << purchasePath
            << QJsonObject{{"subscribe_id", 2}, {"quantity", 1}, {"payment", 2}, {"coupon", "SAVE10"}};
        QTest::newRow("renewal of the active subscription")
            << heldPlanReply(4501, 1, 4102444800) << 1 << QString() << renewalPath
            << QJsonObject{{"user_subscribe_id", 4501}, {"quantity", 1}, {"payment", 2}};
        // This expiry is in seconds and already past. The account then holds no active paid plan,
        // yet ordering plan 1 still renews subscription 4502 instead of buying anew.
        QTest::newRow("renewal of an expired subscription")
            << heldPlanReply(4502, 1, 1700000000) << 1 << "SAVE10" << renewalPath
            << QJsonObject{{"user_subscribe_id", 4502}, {"quantity", 1}, {"payment", 2}, {"coupon", "SAVE10"}};
    }

    void orderIsAPurchaseOrARenewal()
    {
        QFETCH(QJsonObject, subscriptions);
        QFETCH(int, planId);
        QFETCH(QString, coupon);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QVERIFY(ready(subscriptions));
        route("POST " + path, json(orderReply("ORDER-7")));
        SignalOrder order(store.get());
        QSignalSpy created(store.get(), &StoreHandler::orderCreated);
        const qsizetype from = mark();
        QVERIFY(store->createOrder(planId, 1, 2, coupon));

        // The subscriptions are read again before the order.
        QCOMPARE(storeRequests(from), QStringList({userSubscribeRequest, "POST " + path}));
        const QJsonObject sent = requestsTo(*panel, path, from).value(0);
        QCOMPARE(sentBody(sent), body);
        QCOMPARE(header(sent, "Authorization"), sessionToken);
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.first().first().toString(), QStringLiteral("ORDER-7"));
        // Just the last three names, as earlier signals such as the rise of isLoading are not of
        // interest. Loading has ended and the store data change has been announced by the time
        // orderCreated is heard.
        QCOMPARE(order.names.mid(order.names.size() - 3),
                 QStringList({"isLoadingChanged", "storeDataChanged", "orderCreated"}));
        // The catalogue and payment methods are stale now.
        QVERIFY(!store->hasStoreData());
        QVERIFY(!store->isLoading());
    }

    void rereadDecidesTheOrder_data()
    {
        QTest::addColumn<QJsonObject>("reread");
        QTest::addColumn<QString>("error");

        // The snapshot was empty, so the first check lets plan 2 through. The re-read then shows
        // plan 1 as held, and the order stops with an error of its own, not the
        // store_plan_unavailable of planChecksBeforeAnyRequest.
        QTest::newRow("a paid plan acquired since the snapshot") << heldPlanReply(9, 1) << "store_plan_restricted";
        QTest::newRow("not a success") << QJsonObject{{"msg", "busy"}} << "store_plan_verification_required";
        // An item with an id and nothing else cannot show what is held, so the list counts as
        // unverified rather than as empty.
        QTest::newRow("incomplete list")
            << success(QJsonObject{{"list", QJsonArray{QJsonObject{{"id", 1}}}}}) << "store_plan_verification_required";
    }

    void rereadDecidesTheOrder()
    {
        QFETCH(QJsonObject, reread);
        QFETCH(QString, error);
        QVERIFY(ready(noSubscriptionsReply()));
        // The route changes after ready(), so the snapshot stays empty and the re-read alone meets
        // the new reply. Set earlier, the reply would feed the snapshot and the first check would
        // decide.
        route("GET " + listPath, json(reread));
        SignalOrder order(store.get());
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        const qsizetype from = mark();
        QVERIFY(!store->createOrder(2, 1, 2));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), error);
        QCOMPARE(storeRequests(from), QStringList({userSubscribeRequest}));
        // The failure of the re-read comes before isLoading falls.
        QVERIFY(order.names.indexOf("operationFailed") < order.names.lastIndexOf("isLoadingChanged"));
        QVERIFY(!store->isLoading());
    }

    void planChangedDuringTheRereadFails()
    {
        QVERIFY(ready(noSubscriptionsReply()));
        // The slow re-read opens a 600 ms window. The refresh starts 100 ms into it and has to
        // finish inside it, or the plan would still be the old one when the wait ends.
        route("GET " + listPath, delayed(json(noSubscriptionsReply()), 600));
        // Takes the plan list out of the sample reply. toObject() and toArray() hand out copies,
        // so the changed plan has to be written back into the array and the array routed as a new
        // reply.
        QJsonArray plans = sampleRoutes()
                               .value("GET " + catalogPath)
                               .toObject()
                               .value("json")
                               .toObject()
                               .value("data")
                               .toObject()
                               .value("list")
                               .toArray();
        QJsonObject premium = plans[1].toObject();
        // The price is the one field changed and the plan stays listed, so the new price by itself
        // is what stops the order.
        premium["unit_price"] = 3500;
        plans[1] = premium;
        route("GET " + catalogPath, json(catalogReply(plans)));
        // Runs inside createOrder, whose wait keeps the event loop going. With the store as
        // context object the timer is dropped if the store goes first.
        QTimer::singleShot(100, store.get(), [this] { store->refreshStoreData(); });
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        QSignalSpy created(store.get(), &StoreHandler::orderCreated);
        const qsizetype from = mark();
        QVERIFY(!store->createOrder(2, 1, 2));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("store_plan_unavailable"));
        QCOMPARE(created.size(), 0);
        QVERIFY(requestsTo(*panel, purchasePath, from).isEmpty());
    }

    void secondOrderWhileTheFirstWaitsIsRefused()
    {
        QVERIFY(ready(noSubscriptionsReply()));
        route("POST " + purchasePath, delayed(json(orderReply("ORDER-1")), 400));
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        QSignalSpy created(store.get(), &StoreHandler::orderCreated);
        // -1 means that the timer's lambda did not run; a refused call gives 0 and an accepted one
        // 1.
        int nested = -1;
        int nestedReset = -1;
        // At 200 ms the first order is still waiting for its 400 ms reply. The locals are captured
        // by reference, which holds because createOrder below does not return before then.
        QTimer::singleShot(200, store.get(), [&] {
            nested = store->createOrder(2, 1, 2);
            nestedReset = store->createResetTrafficOrder(5, 2);
        });
        const qsizetype from = mark();
        QVERIFY(store->createOrder(2, 1, 2));
        QCOMPARE(nested, 0);
        QCOMPARE(nestedReset, 0);
        // The refusal is silent: the nested calls return false without reporting a failure, and
        // the first order goes on undisturbed.
        QCOMPARE(failed.size(), 0);
        QCOMPARE(created.size(), 1);
        QCOMPARE(requestsTo(*panel, purchasePath, from).size(), 1);
        // The flag is down again afterwards.
        QVERIFY(store->createResetTrafficOrder(5, 2));
    }

    void successWithoutOrderNumberIsAFailure_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("purchase") << false;
        QTest::newRow("traffic reset") << true;
    }

    void successWithoutOrderNumberIsAFailure()
    {
        QFETCH(bool, reset);
        QVERIFY(ready(noSubscriptionsReply()));
        // The reply has the form of a success but its order number is empty. Both kinds of order
        // treat that as a failure with the general text.
        route("POST " + (reset ? resetPath : purchasePath), json(success(QJsonObject{{"order_no", ""}})));
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        QSignalSpy created(store.get(), &StoreHandler::orderCreated);
        QVERIFY(!(reset ? store->createResetTrafficOrder(5, 2) : store->createOrder(2, 1, 2)));
        QCOMPARE(created.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Failed to create order"));
        QVERIFY(store->hasStoreData()); // nothing was bought
    }

    void refusedOrderReportsItsMessage_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("message") << QJsonObject{{"msg", "out of stock"}} << "out of stock";
        // The 500 here is a field of the body. The next row gives it as the reply's status
        // instead, and then the body's message x is not shown.
        QTest::newRow("no message") << QJsonObject{{"code", 500}} << "Failed to create order";
        QTest::newRow("server error") << json({{"msg", "x"}}, 500) << "Server error, please try again later";
    }

    void refusedOrderReportsItsMessage()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, error);
        QVERIFY(ready(noSubscriptionsReply()));
        // The server error row has already been wrapped by json(), which its status key tells; the
        // other rows are bare bodies and are wrapped here.
        route("POST " + purchasePath, reply.contains("status") ? reply : json(reply));
        // The tail of this list is the reverse of rereadDecidesTheOrder, where the failure is
        // reported while isLoading is still up.
        SignalOrder order(store.get());
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        QVERIFY(!store->createOrder(2, 1, 2));
        // isLoading falls first, then the failure is reported.
        QCOMPARE(order.names.mid(order.names.size() - 2), QStringList({"isLoadingChanged", "operationFailed"}));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), error);
    }

    void trafficReset_data()
    {
        QTest::addColumn<qlonglong>("userSubscribeId");
        QTest::addColumn<int>("paymentId");
        QTest::addColumn<bool>("sent");
        // 5000000001 is beyond the 32-bit range (2^32 is 4294967296), so the id has to stay 64
        // bits wide from the call to the body.
        QTest::newRow("sent") << qlonglong(5000000001) << 3 << true;
        QTest::newRow("no subscription id") << qlonglong(0) << 3 << false;
        QTest::newRow("no payment id") << qlonglong(101) << 0 << false;
    }

    void trafficReset()
    {
        QFETCH(qlonglong, userSubscribeId);
        QFETCH(int, paymentId);
        QFETCH(bool, sent);
        QVERIFY(ready(noSubscriptionsReply()));
        SignalOrder order(store.get());
        QSignalSpy created(store.get(), &StoreHandler::orderCreated);
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        const qsizetype from = mark();
        QCOMPARE(store->createResetTrafficOrder(userSubscribeId, paymentId), sent);
        if (!sent) {
            QCOMPARE(failed.first().first().toString(), QStringLiteral("Failed to create order"));
            QCOMPARE(storeRequests(from), QStringList());
            return;
        }
        // No plan checks, no re-read, and the store data stays as it is.
        QCOMPARE(storeRequests(from), QStringList({"POST " + resetPath}));
        QCOMPARE(sentBody(requestsTo(*panel, resetPath, from).value(0)),
                 QJsonObject({{"user_subscribe_id", userSubscribeId}, {"payment", paymentId}}));
        QCOMPARE(created.first().first().toString(), QStringLiteral("SAMPLE-ORDER-0003"));
        QVERIFY(!order.names.contains("storeDataChanged"));
        QVERIFY(store->hasStoreData());
    }

    void balanceOrderLoadsThePaymentMethodsFirst()
    {
        QVERIFY(signInWithSnapshot()); // the sample account holds plan 1 as subscription 101
        QVERIFY(store->fetchSubscriptions());
        QSignalSpy created(store.get(), &StoreHandler::orderCreated);
        const qsizetype from = mark();
        QVERIFY(store->createBalanceOrder(1, 1));
        // The payment methods come first because the body needs the balance method's id, and the
        // re-read comes right before the order. Plan 1 is held, so the path is the renewal's, with
        // subscription 101 in the body.
        QCOMPARE(storeRequests(from), QStringList({"GET " + paymentMethodPath, userSubscribeRequest, "POST " + renewalPath}));
        QCOMPARE(sentBody(requestsTo(*panel, renewalPath, from).value(0)),
                 QJsonObject({{"user_subscribe_id", 101}, {"quantity", 1}, {"payment", 1}}));
        QCOMPARE(created.first().first().toString(), QStringLiteral("SAMPLE-BALANCE-0002"));
    }

    void balanceOrderWithoutBalanceMethod()
    {
        // Set before ready(), because load() fetches the payment methods. The list holds a single
        // method, and its platform is not the balance.
        route("GET " + paymentMethodPath,
              json(success(QJsonObject{{"list", QJsonArray{QJsonObject{{"id", 3}, {"platform", "alipay"}}}}})));
        QVERIFY(ready(noSubscriptionsReply()));
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        const qsizetype from = mark();
        QVERIFY(!store->createBalanceOrder(2, 1));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Balance payment method is unavailable"));
        QCOMPARE(storeRequests(from), QStringList()); // the fresh list is not fetched again
    }

    void signOutWhileAnOrderWaits()
    {
        QVERIFY(ready(noSubscriptionsReply()));
        route("POST " + purchasePath, delayed(json(orderReply("ORDER-1")), 400));
        // Signs out 150 ms into the order, while the reply is held back for 400 ms. The
        // interrupted order returns false with neither a failure nor a created order reported, and
        // the loading flag still comes down.
        QTimer::singleShot(150, auth.get(), [this] { auth->logout(); });
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        QSignalSpy created(store.get(), &StoreHandler::orderCreated);
        QVERIFY(!store->createOrder(2, 1, 2));
        QCOMPARE(failed.size(), 0);
        QCOMPARE(created.size(), 0);
        QVERIFY(!store->isLoading());
    }

    void sessionResetEmptiesPlansAndQuote()
    {
        route("GET " + siteConfigPath, json(success(QJsonObject{{"currency", QJsonObject{{"currency_symbol", "€"}}}})));
        QVERIFY(ready(noSubscriptionsReply()));
        route("POST " + quotePath, json(quoteReply(goodQuote)));
        QVERIFY(store->preCreateOrder(2, 1, 2));
        SignalOrder order(store.get());
        auth->logout();
        for (const char *signal : {"paymentMethodsChanged", "preOrderChanged", "purchaseEligibilityChanged",
                                   "subscriptionsChanged", "storeDataChanged"})
            QVERIFY2(order.names.contains(signal), signal);
        // The site configuration does not belong to the session, so it survives the sign-out: no
        // signal, and the currency symbol stays.
        QVERIFY(!order.names.contains("siteConfigChanged"));
        QCOMPARE(store->subscriptionNames(), QStringList());
        QCOMPARE(store->paymentMethodNames(), QStringList());
        QCOMPARE(store->calculatedPrice(), 0.0);
        QCOMPARE(store->currencySymbol(), QStringLiteral("€"));
        QVERIFY(store->hasSiteConfig());
        QVERIFY(!store->hasPurchaseEligibility());
        QCOMPARE(store->purchasablePlans(), QVariantList());
    }

    // ---- Eligibility over time ---------------------------------------------------------------

    void expiryReopensTheStore()
    {
        // Plan 1 is held until shortly; plan 2 is shown; plan 1 is not shown.
        route("GET " + catalogPath, json(catalogReply({plan(1, "Held", 1500, false), plan(2, "Open")})));
        // Plan 1 ends 300 ms after wallNow. Until then its holder may renew it although it is
        // hidden, and plan 2 is closed although it is shown.
        QVERIFY(ready(heldPlanReply(4501, 1, wallNow + 300))); // milliseconds
        QVERIFY(store->canPurchasePlan(1));
        QVERIFY(!store->canPurchasePlan(2));
        QVERIFY(store->hasActivePaidSubscription());
        QCOMPARE(store->purchasablePlans().size(), 1);
        QCOMPARE(store->purchasablePlans().value(0).toMap().value("catalog_index").toInt(), 0);

        QSignalSpy changed(store.get(), &StoreHandler::purchaseEligibilityChanged);
        // Moves the test clock exactly to the expiry, at which the subscription already counts as
        // ended.
        advance(300);
        QVERIFY(changed.wait(5000)); // the timer armed at the expiry
        QVERIFY(!store->canPurchasePlan(1));
        QVERIFY(store->canPurchasePlan(2));
        QVERIFY(!store->hasActivePaidSubscription());
        QCOMPARE(store->purchasablePlans().value(0).toMap().value("id").toInt(), 2);
    }

    void purchaseEligibilityNeedsTheSnapshot()
    {
        QVERIFY(signIn());
        QVERIFY(load(true));
        QVERIFY(!store->hasPurchaseEligibility());
        QCOMPARE(store->purchasablePlans(), QVariantList());
        QVERIFY(!store->canPurchasePlan(1));
        QVERIFY(!store->supportsPlanQuantity(1, 1));
        // The plan list still shows the whole catalogue.
        QCOMPARE(store->subscriptionNames().size(), 3);
        QCOMPARE(store->getSubscription(1).value("name").toString(), QStringLiteral("Sample Premium"));
        QCOMPARE(store->getSubscription(1).size(), 16);
        // The argument is an index, not a plan id: 0 to 2 are valid for three plans, and 3 gives
        // an empty map.
        QCOMPARE(store->getSubscription(3), QVariantMap());

        QSignalSpy changed(store.get(), &StoreHandler::purchaseEligibilityChanged);
        // Fetching the nodes brings the subscription snapshot along and with it the eligibility.
        // The store announces that by signal, so the test waits for it.
        QVERIFY(handler->fetchNodes());
        QVERIFY(changed.wait(10000));
        QVERIFY(store->hasPurchaseEligibility());
        QVERIFY(store->supportsPlanQuantity(1, 3));
        QVERIFY(!store->supportsPlanQuantity(1, 2));
    }

private:
    // Signed in with these subscriptions as the eligibility snapshot, and the store loaded.
    bool ready(const QJsonObject &subscriptions) { return signInWithSnapshot(subscriptions) && load(true); }
};

// Runs the slots under a QCoreApplication, whose event loop the waits and timers need. The moc
// include must follow because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestStoreOrders)
#include "tst_storeorders.moc"
