/*
 * Runs the client's network code against two local panel processes and checks both the replies and
 * the request logs that the panels write. Start-up puts the panels' hosts into the environment and
 * plants old settings keys; the tests then load the remote configuration, call the API, place and
 * pay orders, and finally inspect the settings. The slots share the panels' state and run in
 * declaration order, so moving one can change what a later one finds. Some tests use a Scenario
 * object directly instead, and these don't touch the panels.
 */
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "api/urls.h"
#include "api/userSubscribeItem.h"
#include "devPanelFixture.h"
#include "foundation/appSettings.h"
#include "network/apiClient.h"
#include "network/networkHandler.h"
#include "network/remoteConfig.h"
#include "scenario.h"
#include "testProfile.h"

namespace {

// The path is built from QUMO_SOURCE_DIR, which the test environment has to provide; when it is
// unset the path starts at /tests and the fixture is not found.
QString fixture(const QString &name)
{
    return qEnvironmentVariable("QUMO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/devpanel/") + name;
}

// Reads the whole log anew at each call, one JSON object per line in the order written. A file
// that can't be opened gives an empty list, so a loop over the result passes without checking
// anything; a test that needs entries must check for them first.
QList<QJsonObject> readRequestLog(const QString &path)
{
    QList<QJsonObject> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Text that ends in a newline leaves an empty last piece after the split.
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    }
    return out;
}

// Builds the form in which the settings name an endpoint: the prefix followed by the SHA-256 of
// its UTF-8 text as 64 lowercase hex digits. The endpoint must be spelled exactly as the client
// holds it, since any difference changes the whole hash.
QString fingerprint(const QString &endpoint)
{
    return "sha256:" + QString::fromLatin1(QCryptographicHash::hash(endpoint.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Keys that must be gone from the settings at the end of the run. initTestCase plants values for
// them, so their absence later shows removal and not just that they were never there.
const char *const legacyKeys[] = {"network/remoteConfig", "network/remoteConfigPath", "network/preferredApiHost",
                                  "subscriptionPresentation"};

} // namespace

// The client's backend communication against two qumo-devpanel programs: one that answers 503
// to everything it does not know, one serving the sample scenario.
class TestDevPanel : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    // Both processes are started in initTestCase and live until cleanupTestCase, so orders and
    // balance changes made by one test are still there for the next.
    QProcess unavailable, sample;
    QString unavailableHost, sampleHost, unavailableLog, sampleLog;

    // Makes the callback-based client synchronous: qWaitFor keeps the event loop running until the
    // callback has stored a result. After ten seconds without one the caller gets a
    // default-constructed NetworkResult, which is why callers test the error pointer before they
    // read its text.
    NetworkResult send(const NetworkRequest &request)
    {
        std::optional<NetworkResult> result;
        ApiClient::send(request, nullptr, [&result](const NetworkResult &r) { result = r; });
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10000))
            return NetworkResult{};
        return *result;
    }

    // The data of a panel reply to a request of the signed-in sample account.
    QJsonObject accountCall(NetworkRequest request, int *httpStatus = nullptr)
    {
        // The request was taken by value, so the header goes on this copy and the caller's request
        // stays without it.
        const NetworkResult result = send(request.setHeader("Authorization", "sample-session-token"));
        if (httpStatus)
            *httpStatus = result.httpStatus;
        return result.json().object();
    }
    // Returns only the data object of the reply. If the reply has none, the result is an empty
    // object and order_no reads as an empty string, which callers can test for.
    QJsonObject placeOrder(const QString &url, const QJsonObject &body)
    {
        const QJsonObject reply =
            accountCall(NetworkRequest::post(QUrl(url)).setJsonBody(QJsonDocument(body).toJson(QJsonDocument::Compact)));
        return reply.value("data").toObject();
    }
    // Returns the whole reply, unlike placeOrder, because a refused payment is recognised by its
    // msg field and not by its data.
    QJsonObject checkout(const QString &orderNo)
    {
        const QJsonObject body{{"orderNo", orderNo}, {"returnUrl", "https://" + sampleHost + "/payment/return"}};
        return accountCall(NetworkRequest::post(QUrl(API::Urls::publicPortalOrderCheckout))
                               .setJsonBody(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    }
    // Not a plain read: the panel counts these status queries, and an order with a payment link
    // turns from status 1 to status 2 on the second one. An extra call in a test therefore pays
    // the order early.
    QJsonObject orderDetail(const QString &orderNo)
    {
        QUrl url(API::Urls::publicOrderDetail);
        url.setQuery(QUrlQuery{{"order_no", orderNo}});
        return accountCall(NetworkRequest::get(url)).value("data").toObject();
    }
    // Fetches the list again at each call, so it shows the effect of payments made just before. An
    // unknown id gives an empty object, whose expire_time then reads as 0.
    QJsonObject heldSubscription(qint64 id)
    {
        const QJsonObject data = accountCall(NetworkRequest::get(QUrl(API::Urls::publicUserSubscribe))).value("data").toObject();
        for (const QJsonValue &entry : data.value("list").toArray()) {
            if (entry.toObject().value("id").toInteger() == id)
                return entry.toObject();
        }
        return {};
    }
    // The amount is in hundredths, as in the orders: 1500 stands for ¥15.00. A reply without the
    // field reads as 0.
    qint64 balance()
    {
        return accountCall(NetworkRequest::get(QUrl(API::Urls::publicUserInfo))).value("data").toObject().value("balance").toInteger();
    }

private slots:
    // QtTest runs this before the other slots, and a failed check here skips them all, so no test
    // runs with an empty host.
    void initTestCase()
    {
        unavailableLog = TestProfile::root() + "/unavailable-requests.jsonl";
        sampleLog = TestProfile::root() + "/sample-requests.jsonl";
        unavailableHost = DevPanelFixture::startProcess(unavailable, fixture("unavailable.json"), unavailableLog);
        sampleHost = DevPanelFixture::startProcess(sample, fixture("sample.json"), sampleLog);
        QVERIFY(!unavailableHost.isEmpty());
        QVERIFY(!sampleHost.isEmpty());
        // The refusing panel is named first, so the client has to get past a 503 before it reaches
        // the usable one. The variable is set before any test here asks for RemoteConfig.
        qputenv("QUMO_CONFIG_DOMAINS", (unavailableHost + ";" + sampleHost).toUtf8());

        QSettings settings = appSettings();
        settings.setValue("network/remoteConfig", "{}");
        settings.setValue("network/remoteConfigPath", "/old.json");
        settings.setValue("network/preferredApiHost", "old.example");
        settings.setValue("subscriptionPresentation/cache", "{}");
    }

    void cleanupTestCase()
    {
        for (QProcess *process : {&unavailable, &sample}) {
            process->terminate();
            // terminate() only asks the process to end, so one that is still running after three
            // seconds is killed.
            if (!process->waitForFinished(3000))
                process->kill();
        }
    }

    // A route can answer with what the request asked for, as an order-status reply names the
    // order it was asked about.
    void scenarioFillsQueryValues()
    {
        Scenario scenario;
        scenario.setHost(QStringLiteral("127.0.0.1:4443"));
        // One field for each rule: a value from the query, the same value used twice, a name the
        // query lacks, the host, and a placeholder without its closing brace, which must come back
        // unchanged.
        const QJsonObject reply{{"order", "${QUERY:order_no}"}, {"twice", "${QUERY:a}-${QUERY:a}"},
                                {"missing", "[${QUERY:none}]"}, {"at", "${HOST}"}, {"open", "${QUERY:order_no"}};
        scenario.setDocument({{"routes", QJsonObject{{"GET /status", QJsonObject{{"json", reply}}}}}});
        // The query is percent-encoded on purpose: %2D has to arrive in the reply as a hyphen,
        // giving SAMPLE-7.
        const Scenario::Response response =
            scenario.respond("GET", QStringLiteral("/status"), QUrlQuery(QStringLiteral("order_no=SAMPLE%2D7&a=x")));
        const QJsonObject body = QJsonDocument::fromJson(response.body).object();
        QCOMPARE(body.value("order").toString(), QStringLiteral("SAMPLE-7"));
        QCOMPARE(body.value("twice").toString(), QStringLiteral("x-x"));
        QCOMPARE(body.value("missing").toString(), QStringLiteral("[]"));
        QCOMPARE(body.value("at").toString(), QStringLiteral("127.0.0.1:4443"));
        QCOMPARE(body.value("open").toString(), QStringLiteral("${QUERY:order_no"));
    }

    // A route can answer after the request's JSON body, as a quote follows the quantity.
    void scenarioCasesFollowTheBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("price");
        // The body has a payment field that the case doesn't mention. It still matches, because
        // only the fields named by the case are compared.
        QTest::newRow("first case") << QByteArray(R"({"subscribe_id":1,"quantity":3,"payment":2})") << 4050;
        QTest::newRow("second case") << QByteArray(R"({"subscribe_id":2,"quantity":3})") << 8100;
        // From here on no case fits, so the route's own reply with price 1500 is expected. A body
        // that can't be parsed, or none at all, counts as no match and not as an error.
        QTest::newRow("a field differs") << QByteArray(R"({"subscribe_id":1,"quantity":12})") << 1500;
        QTest::newRow("a field missing") << QByteArray(R"({"quantity":3})") << 1500;
        QTest::newRow("not JSON") << QByteArray("quantity=3") << 1500;
        QTest::newRow("no body") << QByteArray() << 1500;
    }
    void scenarioCasesFollowTheBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, price);
        // A case has the same shape as a route's plain reply, so one helper builds both; a case
        // then gets a body object with the fields it requires.
        const auto quote = [](int amount) { return QJsonObject{{"json", QJsonObject{{"price", amount}}}}; };
        QJsonObject route = quote(1500);
        QJsonObject first = quote(4050);
        first.insert("body", QJsonObject{{"subscribe_id", 1}, {"quantity", 3}});
        QJsonObject second = quote(8100);
        second.insert("body", QJsonObject{{"subscribe_id", 2}, {"quantity", 3}});
        route.insert("cases", QJsonArray{first, second});
        Scenario scenario;
        scenario.setDocument({{"routes", QJsonObject{{"POST /pre", route}}}});
        const Scenario::Response response = scenario.respond("POST", QStringLiteral("/pre"), {}, body);
        QCOMPARE(QJsonDocument::fromJson(response.body).object().value("price").toInt(), price);
    }

    void configurationComesFromTheValidPanel()
    {
        bool ready = false;
        // The later tests that use API URLs or the upload pool rely on the configuration loaded
        // here, so this slot has to stay ahead of them.
        RemoteConfig::instance().whenReady(nullptr, [&ready] { ready = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ready, 10000);
        RemoteConfig &config = RemoteConfig::instance();
        // Two hosts were offered but the pool holds just one: it comes from the configuration that
        // the sample panel served, not from the environment list.
        QCOMPARE(config.apiDomainPool().endpoints(), QStringList{sampleHost});
        const QString origin = "https://" + sampleHost;
        QCOMPARE(config.versionUrlPool().endpoints(), QStringList{origin + "/version.json"});
        QCOMPARE(config.logUploadUrlPool().endpoints(), QStringList{origin + "/log-upload"});
        QCOMPARE(config.subplanUrlPool().endpoints(), QStringList{origin + "/plan-groups.json"});
        QCOMPARE(config.paymentReturnUrl(), origin + "/payment/return");

        const QList<QJsonObject> refused = readRequestLog(unavailableLog);
        // Without this check the loop below would pass on an empty log, and nothing would show
        // that the refusing panel had been tried at all.
        QVERIFY(!refused.isEmpty());
        for (const QJsonObject &entry : refused)
            QCOMPARE(entry.value("path").toString(), QStringLiteral("/qumo.json"));
    }

    void apiRequestsReachThePanelNamedThere()
    {
        const NetworkResult info = send(NetworkRequest::get(QUrl(API::Urls::publicUserInfo))
                                            .setHeader("Authorization", "sample-session-token"));
        QVERIFY2(info.ok(), info.error ? info.error->what() : "no result");
        QCOMPARE(QJsonDocument::fromJson(info.body).object().value("msg").toString(), QStringLiteral("success"));

        // Kept as raw bytes because the log is compared with it below; the body must reach the
        // panel byte for byte, not merely as equal JSON.
        const QByteArray login = "{\"email\":\"demo@qumo.test\",\"password\":\"sample-password\"}";
        const NetworkResult signIn = send(NetworkRequest::post(QUrl(API::Urls::authLogin)).setJsonBody(login));
        QVERIFY(signIn.ok());
        QVERIFY(!QJsonDocument::fromJson(signIn.body).object().value("data").toObject().value("token").toString().isEmpty());

        QList<QJsonObject> seen;
        // Keeps only API calls, as the log also holds the configuration request and others outside
        // /v1/.
        for (const QJsonObject &entry : readRequestLog(sampleLog)) {
            if (entry.value("path").toString().startsWith(QLatin1String("/v1/")))
                seen << entry;
        }
        // Counts every API call since the panel started, so a test placed before this one must not
        // send any to it.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(seen[0].value("path").toString(), QStringLiteral("/v1/public/user/info"));
        QCOMPARE(seen[0].value("headers").toObject().value("Authorization").toString(),
                 QStringLiteral("sample-session-token"));
        QCOMPARE(seen[0].value("headers").toObject().value("Host").toString(), sampleHost);
        QCOMPARE(seen[1].value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(seen[1].value("path").toString(), QStringLiteral("/v1/auth/login"));
        QCOMPARE(seen[1].value("body").toString().toUtf8(), login);
        // The refusing panel has still been asked for its configuration only, which shows that
        // neither API call was tried there first.
        for (const QJsonObject &entry : readRequestLog(unavailableLog))
            QCOMPARE(entry.value("path").toString(), QStringLiteral("/qumo.json"));
    }

    void subscriptionContentIsBase64ShareLinks()
    {
        QUrl url(API::Urls::apiSubscribe);
        url.setQuery("token=sample-subscription-token");
        const NetworkResult result = send(NetworkRequest::get(url));
        QVERIFY(result.ok());
        // The body as a whole is Base64 and decodes to one link per line. The second trim drops a
        // final newline, which would otherwise give an empty last link and fail the checks in the
        // loop.
        const QList<QByteArray> links = QByteArray::fromBase64(result.body.trimmed()).trimmed().split('\n');
        QVERIFY(links.size() >= 2);
        for (const QByteArray &link : links) {
            QVERIFY(link.contains("://"));
            QVERIFY(link.contains("@127.0.0.1:"));
        }
        // send() returns after the reply has arrived, so the last log entry belongs to this
        // request. The log keeps the query without its question mark.
        QCOMPARE(readRequestLog(sampleLog).last().value("query").toString(),
                 QStringLiteral("token=sample-subscription-token"));
    }

    void binaryBodiesAreLoggedAsBase64()
    {
        // The length is given because the data contains a zero byte: 7 bytes up to and including
        // it, plus the 6 letters of "sample", make 13. Without it the array would end before the
        // zero. The bytes ff and fe are never valid in UTF-8, so this body can't be logged as
        // text.
        const QByteArray archive("PK\x03\x04\xff\xfe\x00sample", 13);
        const QUrl upload(RemoteConfig::instance().logUploadUrlPool().endpoints().value(0));
        std::optional<NetworkResult> result;
        // The pool holds complete URLs, so the upload goes through NetworkHandler directly and not
        // through ApiClient.
        NetworkHandler::instance().send(NetworkRequest::put(upload).setBody(archive, "application/zip"), nullptr,
                                        [&result](const NetworkResult &r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QVERIFY(result->ok());
        const QJsonObject entry = readRequestLog(sampleLog).last();
        QCOMPARE(entry.value("path").toString(), QStringLiteral("/log-upload"));
        // A body is logged under one of two names, and a binary one must not also appear as text,
        // where bytes could be lost.
        QVERIFY(!entry.contains("body"));
        QCOMPARE(QByteArray::fromBase64(entry.value("bodyBase64").toString().toLatin1()), archive);
    }

    // The sample panel keeps each order as the client placed it, under a number of its own; its
    // payment link opens a page of that order, and the order is paid at the second status query.
    void ordersComeBackAsPlaced_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("amount");
        QTest::addColumn<QString>("shownAmount");
        QTest::addColumn<QString>("plan");
        // Amounts are in hundredths. Three months cost 4050 and not 3 × 1500 = 4500, so a panel
        // that merely multiplied the monthly price of the next row would fail here.
        QTest::newRow("three-month renewal") << API::Urls::publicOrderRenewal
                                             << QJsonObject{{"user_subscribe_id", 101}, {"quantity", 3}, {"payment", 2}}
                                             << 2 << 3 << 4050 << "¥40.50" << "Sample Standard";
        QTest::newRow("one-month renewal") << API::Urls::publicOrderRenewal
                                           << QJsonObject{{"user_subscribe_id", 101}, {"quantity", 1}, {"payment", 3}}
                                           << 2 << 1 << 1500 << "¥15.00" << "Sample Standard";
        QTest::newRow("twelve-month purchase") << API::Urls::publicOrderPurchase
                                               << QJsonObject{{"subscribe_id", 2}, {"quantity", 12}, {"payment", 2}}
                                               << 1 << 12 << 28800 << "¥288.00" << "Sample Premium";
        // The request carries no quantity, yet the order must report 1; its amount is 0 and its
        // type 3, where a purchase has 1 and a renewal 2.
        QTest::newRow("traffic reset") << API::Urls::publicOrderReset
                                       << QJsonObject{{"user_subscribe_id", 101}, {"payment", 2}} << 3 << 1 << 0
                                       << "¥0.00" << "Sample Standard";
    }
    void ordersComeBackAsPlaced()
    {
        QFETCH(QString, url);
        QFETCH(QJsonObject, body);
        QFETCH(int, type);
        QFETCH(int, quantity);
        QFETCH(int, amount);
        QFETCH(QString, shownAmount);
        QFETCH(QString, plan);
        // Static because QtTest calls this function once per row; the list has to outlive a call
        // to catch a number given out twice.
        static QStringList numbers;

        const QString orderNo = placeOrder(url, body).value("order_no").toString();
        QVERIFY(!orderNo.isEmpty());
        QVERIFY2(!numbers.contains(orderNo), qPrintable(orderNo + " was given to an earlier order"));
        numbers << orderNo;

        const QJsonObject link = checkout(orderNo).value("data").toObject();
        QCOMPARE(link.value("type").toString(), QStringLiteral("url"));
        const QString checkoutUrl = link.value("checkout_url").toString();
        QCOMPARE(checkoutUrl, "https://" + sampleHost + "/payment/checkout?order_no=" + orderNo);
        // Sent without the session header, since the page must open from the link alone.
        const NetworkResult page = send(NetworkRequest::get(QUrl(checkoutUrl)));
        QVERIFY2(page.ok(), page.error ? page.error->what() : "no result");
        QCOMPARE(page.httpStatus, 200);
        const QString html = QString::fromUtf8(page.body);
        for (const QString &shown : {orderNo, plan, shownAmount})
            QVERIFY2(html.contains(shown), qPrintable(shown + " is not on the page: " + html));

        // Each pass makes one status query: the first still finds the order unpaid at 1, the
        // second finds it paid at 2. Opening the page above did not count as a query. The other
        // fields are compared in both passes, so payment must not alter them.
        for (const int status : {1, 2}) {
            const QJsonObject order = orderDetail(orderNo);
            QCOMPARE(order.value("order_no").toString(), orderNo);
            QCOMPARE(order.value("status").toInt(), status);
            QCOMPARE(order.value("type").toInt(), type);
            QCOMPARE(order.value("quantity").toInt(), quantity);
            QCOMPARE(order.value("amount").toInt(), amount);
            QCOMPARE(order.value("subscribe").toObject().value("name").toString(), plan);
        }
    }

    // A paid renewal moves the subscription's expiry by the bought period; an order paid from the
    // balance (the reward points) is paid at checkout and takes its amount off the balance, and one
    // the balance does not cover is refused and stays unpaid.
    void paymentMovesTheExpiryAndTheBalance()
    {
        // Read from the panel and not from the fixture, because the renewals paid in the previous
        // test have already moved this date.
        const qint64 expiry = heldSubscription(101).value("expire_time").toInteger();
        QVERIFY(expiry > 0);
        const QString linkOrder = placeOrder(API::Urls::publicOrderRenewal,
                                             {{"user_subscribe_id", 101}, {"quantity", 3}, {"payment", 2}})
                                      .value("order_no").toString();
        QCOMPARE(checkout(linkOrder).value("data").toObject().value("type").toString(), QStringLiteral("url"));
        // The first of the two status queries. The subscription is read between them to show that
        // neither checkout nor this query extends it.
        QCOMPARE(orderDetail(linkOrder).value("status").toInt(), 1);
        QCOMPARE(heldSubscription(101).value("expire_time").toInteger(), expiry); // not paid yet
        QCOMPARE(orderDetail(linkOrder).value("status").toInt(), 2);
        // Calendar months, not a fixed number of days: 30 November plus three months is the last
        // day of February. UTC keeps the result independent of the machine's time zone.
        const qint64 renewed = QDateTime::fromSecsSinceEpoch(expiry, Qt::UTC).addMonths(3).toSecsSinceEpoch();
        QCOMPARE(heldSubscription(101).value("expire_time").toInteger(), renewed);

        const qint64 points = balance();
        // The one-month renewal below costs 1500, so with less the checkout would be refused and
        // the checks after it would fail for the wrong reason.
        QVERIFY(points >= 1500);
        const QString pointsOrder = placeOrder(API::Urls::publicOrderRenewal,
                                               {{"user_subscribe_id", 101}, {"quantity", 1}, {"payment", 1}})
                                        .value("order_no").toString();
        QCOMPARE(checkout(pointsOrder).value("data").toObject().value("type").toString(), QStringLiteral("balance"));
        // The first status query already reports 2, so payment from the balance took place at
        // checkout and does not depend on the query count.
        QCOMPARE(orderDetail(pointsOrder).value("status").toInt(), 2);
        QCOMPARE(balance(), points - 1500);
        // The month is added to the renewed date and not four months to the original one, as the
        // two can differ: from 30 November, three months and then one lead to 28 March in a common
        // year, four at once to 30 March.
        QCOMPARE(heldSubscription(101).value("expire_time").toInteger(),
                 QDateTime::fromSecsSinceEpoch(renewed, Qt::UTC).addMonths(1).toSecsSinceEpoch());

        // Twelve months of this plan cost 28800, so the test relies on the sample account having
        // less than that left after the renewal.
        const QString tooDear = placeOrder(API::Urls::publicOrderPurchase,
                                           {{"subscribe_id", 2}, {"quantity", 12}, {"payment", 1}})
                                    .value("order_no").toString();
        QCOMPARE(checkout(tooDear).value("msg").toString(), QStringLiteral("insufficient balance"));
        QCOMPARE(orderDetail(tooDear).value("status").toInt(), 1);
        // The refused checkout must not take a part of the amount either.
        QCOMPARE(balance(), points - 1500);
    }

    // A paid first purchase (not a renewal) adds a subscription of the plan, and the account's
    // list with it is one the client accepts: the new entry names the order that bought it, as
    // the scenario's own entries do.
    void paidPurchaseIsASubscriptionTheClientReads()
    {
        const QString orderNo = placeOrder(API::Urls::publicOrderPurchase,
                                           {{"subscribe_id", 2}, {"quantity", 1}, {"payment", 2}})
                                    .value("order_no").toString();
        QCOMPARE(checkout(orderNo).value("data").toObject().value("type").toString(), QStringLiteral("url"));
        QCOMPARE(orderDetail(orderNo).value("status").toInt(), 1);
        // The second status query is the one that pays. Its reply is kept because its id is what
        // links the new subscription to the order.
        const QJsonObject paid = orderDetail(orderNo);
        QCOMPARE(paid.value("status").toInt(), 2);

        // The whole reply is kept, as the validity check takes the full response while
        // listFromJson takes just the array inside it.
        const QJsonObject reply = accountCall(NetworkRequest::get(QUrl(API::Urls::publicUserSubscribe)));
        QVERIFY2(API::isValidUserSubscribeListResponse(reply), QJsonDocument(reply).toJson().constData());
        const std::vector<API::UserSubscribeItem> held =
            API::UserSubscribeItem::listFromJson(reply.value("data").toObject().value("list").toArray());
        // Searches by order id and not by plan, since the twelve-month purchase in an earlier test
        // was for the same plan.
        const auto bought = std::find_if(held.cbegin(), held.cend(), [&paid](const API::UserSubscribeItem &item) {
            return item.order_id == paid.value("id").toInteger();
        });
        // A failed check returns from the test here, so the lines below never dereference the end
        // iterator.
        QVERIFY2(bought != held.cend(), "no subscription names the paid order");
        QCOMPARE(bought->subscribe_id, 2);
        QCOMPARE(bought->subscribe.name, QStringLiteral("Sample Premium"));
        QVERIFY(bought->expire_time > QDateTime::currentSecsSinceEpoch());
    }

    // The payment page shows what the panel holds as text, never as markup: the plan's name and
    // the number asked for are escaped; an order the panel does not hold is answered 404.
    void paymentPageEscapesItsText()
    {
        QFile file(fixture("sample.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        QJsonObject routes = document.value("routes").toObject();
        // Qt's JSON objects and arrays are values, so each step down yields a copy. The changed
        // name has to be put back level by level, from the plan out to the document, or the
        // scenario would still show the old one.
        QJsonObject catalogue = routes.value("GET /v1/public/subscribe/list").toObject();
        QJsonObject reply = catalogue.value("json").toObject();
        QJsonObject data = reply.value("data").toObject();
        QJsonArray plans = data.value("list").toArray();
        QJsonObject first = plans.at(0).toObject();
        first.insert("name", "Standard <i>plus</i> & more");
        plans.replace(0, first);
        data.insert("list", plans);
        reply.insert("data", data);
        catalogue.insert("json", reply);
        routes.insert("GET /v1/public/subscribe/list", catalogue);
        document.insert("routes", routes);
        // Works on its own Scenario in this process, so the altered plan name never reaches the
        // running sample panel.
        Scenario scenario;
        scenario.setDocument(document);
        scenario.setHost(QStringLiteral("127.0.0.1:4443"));

        const auto json = [](const Scenario::Response &response) { return QJsonDocument::fromJson(response.body).object(); };
        // Renews subscription 101, whose plan is the one renamed above, so the page for this order
        // has to show the new name.
        const QString orderNo =
            json(scenario.respond("POST", "/v1/public/order/renewal", {}, R"({"user_subscribe_id":101,"quantity":3,"payment":2})"))
                .value("data").toObject().value("order_no").toString();
        const QString link = json(scenario.respond("POST", "/v1/public/portal/order/checkout", {},
                                                   QJsonDocument(QJsonObject{{"orderNo", orderNo}}).toJson()))
                                 .value("data").toObject().value("checkout_url").toString();
        // respond() takes the path and the query separately, so the link is split as a server
        // would split the request.
        const QUrl url(link);
        const Scenario::Response page = scenario.respond("GET", url.path(), QUrlQuery(url));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains(orderNo.toUtf8()));
        QVERIFY2(page.body.contains("Standard &lt;i&gt;plus&lt;/i&gt; &amp; more"), page.body.constData());
        // Looks for the raw tag as well, because a page could hold the escaped name in one place
        // and the unescaped one in another.
        QVERIFY(!page.body.contains("<i>plus"));

        // The query decodes to SAMPLE inside a b tag. No such order exists, so the error page has
        // to repeat text that came straight from the request.
        const Scenario::Response missing = scenario.respond(
            "GET", "/payment/checkout", QUrlQuery(QStringLiteral("order_no=%3Cb%3ESAMPLE%3C%2Fb%3E")));
        QCOMPARE(missing.status, 404);
        QVERIFY2(missing.body.contains("&lt;b&gt;SAMPLE&lt;/b&gt;"), missing.body.constData());
        QVERIFY(!missing.body.contains("<b>SAMPLE"));
    }

    // Has to stay the last test: it looks at what the configuration load and the API calls before
    // it left in the settings.
    void settingsHoldFingerprintsAndNoLegacyKeys()
    {
        QSettings settings = appSettings();
        // Both entries must name the sample panel, the one that answered, although the refusing
        // panel came first in the list.
        QCOMPARE(settings.value("network/preferred/configDomains").toString(), fingerprint(sampleHost));
        QCOMPARE(settings.value("network/preferred/apiDomains").toString(), fingerprint(sampleHost));
        for (const char *key : legacyKeys)
            QVERIFY2(!settings.contains(key), key);
        // contains() looks for a key, not a group, so the bare group name in legacyKeys doesn't
        // cover the value planted beneath it.
        QVERIFY(!settings.contains("subscriptionPresentation/cache"));
        // Reads the raw file and not single keys, so a host stored under any name would be found.
        QFile ini(settings.fileName());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!ini.readAll().contains(sampleHost.toUtf8())); // only fingerprints, never the hosts
    }
};

// The guiless main creates a QCoreApplication, which gives the event loop that the network calls
// and waits need without requiring a display.
QTEST_GUILESS_MAIN(TestDevPanel)
#include "tst_devpanel.moc"
