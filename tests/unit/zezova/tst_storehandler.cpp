#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

#include "authTestSupport.h"
#include "logCapture.h"
#include "foundation/appSettings.h"
#include "storeTestSupport.h"
#include "testProfile.h"

using namespace AuthTestSupport;
using namespace SubscribeTestSupport;
using namespace StoreTestSupport;

namespace {

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

const QString siteConfigRequest = "GET " + siteConfigPath;
const QString paymentMethodRequest = "GET " + paymentMethodPath;
const QString catalogRequest = "GET " + catalogPath + "?language=zh-CN";

void setLanguage(const QString &code)
{
    QSettings settings = appSettings();
    settings.setValue("Language/language", code);
    settings.setValue("Language/languagePreferenceSaved", true);
    settings.sync();
}

} // namespace

// The store's data loading against an in-process development panel that serves the sample
// scenario: the parallel load, its freshness windows, the recovery of a rejected token, the
// failures of each step and the pause after a failed catalogue.
class TestStoreHandler : public StoreTestCase
{
    Q_OBJECT

private slots:
    void forcedLoadSendsTheThreeRequests()
    {
        QVERIFY(signIn());
        LogCapture capture;
        SignalOrder order(store.get());
        const qsizetype from = mark();
        QVERIFY(load(true));

        QCOMPARE(sorted(storeRequests(from)), sorted({siteConfigRequest, catalogRequest, paymentMethodRequest}));
        const QJsonObject siteConfig = requestsTo(*panel, siteConfigPath, from).value(0);
        QVERIFY(!siteConfig.value("headers").toObject().isEmpty());
        QCOMPARE(header(siteConfig, "Authorization"), QString()); // shared by every account
        QCOMPARE(header(requestsTo(*panel, catalogPath, from).value(0), "Authorization"), sessionToken);
        QCOMPARE(header(requestsTo(*panel, paymentMethodPath, from).value(0), "Authorization"), sessionToken);

        QCOMPARE(order.names.first(), QStringLiteral("isLoadingChanged"));
        QCOMPARE(order.names.mid(order.names.size() - 2), QStringList({"isLoadingChanged", "storeDataChanged"}));
        QCOMPARE(order.names.count("storeDataChanged"), 1);
        QCOMPARE(order.names.count("operationFailed"), 0);
        for (const char *step : {"siteConfigChanged", "subscriptionsChanged", "paymentMethodsChanged"})
            QVERIFY2(order.names.contains(step), step);

        QVERIFY(store->hasStoreData());
        QVERIFY(!store->isLoading());
        QCOMPARE(store->currencySymbol(), QStringLiteral("¥")); // the sample prices in yuan
        QCOMPARE(store->subscriptionNames(), QStringList({"Sample Standard", "Sample Premium", "Sample Family"}));
        QCOMPARE(store->paymentMethodNames().size(), 3); // the balance method is set apart
        QVERIFY(store->hasBalancePaymentMethod());
        const QStringList loaded = capture.messages().filter(catalogTag + "loaded");
        QCOMPARE(loaded.size(), 1);
        QVERIFY2(loaded[0].contains("plans=3") && loaded[0].contains("language=zh-CN"), qPrintable(loaded[0]));
        // No token in the log.
        QVERIFY(capture.messages().filter(sessionToken).isEmpty());
    }

    void freshnessWindows_data()
    {
        QTest::addColumn<qint64>("after");
        QTest::addColumn<QStringList>("requests");

        QTest::newRow("5 minutes: nothing") << qint64(5 * 60000) << QStringList();
        QTest::newRow("just under 10 minutes: nothing") << qint64(600000 - 1) << QStringList();
        QTest::newRow("10 minutes: catalogue and payment methods")
            << qint64(600000) << QStringList({catalogRequest, paymentMethodRequest});
        QTest::newRow("11 minutes: catalogue and payment methods")
            << qint64(11 * 60000) << QStringList({catalogRequest, paymentMethodRequest});
        QTest::newRow("31 minutes: all three")
            << qint64(31 * 60000) << QStringList({siteConfigRequest, catalogRequest, paymentMethodRequest});
    }

    void freshnessWindows()
    {
        QFETCH(qint64, after);
        QFETCH(QStringList, requests);
        QVERIFY(signIn());
        QVERIFY(load(true));
        advance(after);

        SignalOrder order(store.get());
        QSignalSpy done(store.get(), &StoreHandler::storeDataChanged);
        const qsizetype from = mark();
        QVERIFY(store->ensureStoreData());
        if (requests.isEmpty()) {
            // Reported at once, nothing sent.
            QCOMPARE(order.names, QStringList({"storeDataChanged"}));
            QTest::qWait(100);
            QCOMPARE(storeRequests(from), QStringList());
            return;
        }
        QVERIFY(done.wait(10000));
        QCOMPARE(sorted(storeRequests(from)), sorted(requests));
        QCOMPARE(order.names.count("storeDataChanged"), 1);
    }

    void twoQuickLoadsStartOne()
    {
        QVERIFY(signIn());
        QSignalSpy done(store.get(), &StoreHandler::storeDataChanged);
        const qsizetype from = mark();
        QVERIFY(store->ensureStoreData());
        QVERIFY(store->ensureStoreData()); // running: true, nothing new
        QVERIFY(done.wait(10000));
        QTest::qWait(100);
        QCOMPARE(storeRequests(from).size(), 3);
        QCOMPARE(done.size(), 1);
    }

    void anotherAccountRefetchesItsOwnData()
    {
        QVERIFY(signIn());
        QVERIFY(load(true));
        advance(1000);
        const QString otherToken = token(77, inOneDay(), "other");
        route("POST " + loginPath, json(tokenReply(otherToken)));
        QVERIFY(auth->login("other@example.com", "pass-word-2"));

        const qsizetype from = mark();
        QVERIFY(load(false));
        QCOMPARE(sorted(storeRequests(from)), sorted({catalogRequest, paymentMethodRequest}));
        QCOMPARE(header(requestsTo(*panel, catalogPath, from).value(0), "Authorization"), otherToken);
        QVERIFY(store->hasStoreData());
    }

    void loggedOutLoadsAreRefused()
    {
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        const qsizetype from = mark();
        QVERIFY(!store->ensureStoreData());
        QVERIFY(!store->refreshStoreData());
        QVERIFY(!store->fetchSubscriptions());
        QVERIFY(!store->fetchPaymentMethods());
        QCOMPARE(failed.size(), 4);
        for (const QList<QVariant> &args : failed)
            QCOMPARE(args.first().toString(), QStringLiteral("Not logged in"));
        QTest::qWait(50);
        QCOMPARE(storeRequests(from), QStringList());
    }

    void siteConfigIsFetchedOncePerWindow()
    {
        QSignalSpy changed(store.get(), &StoreHandler::siteConfigChanged);
        QSignalSpy data(store.get(), &StoreHandler::storeDataChanged);
        const qsizetype from = mark();
        QVERIFY(store->ensureSiteConfig()); // no sign-in needed
        QCOMPARE(changed.size(), 1);
        QCOMPARE(data.size(), 1);
        QVERIFY(store->fetchSiteConfig());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(storeRequests(from), QStringList({siteConfigRequest}));
        QCOMPARE(header(requestsTo(*panel, siteConfigPath, from).value(0), "Authorization"), QString());
        QVERIFY(store->hasSiteConfig());

        advance(1800000);
        QVERIFY(store->ensureSiteConfig());
        QCOMPARE(storeRequests(from).size(), 2);
    }

    void siteConfigReplies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("error");

        QTest::newRow("symbol") << success(QJsonObject{{"currency", QJsonObject{{"currency_symbol", "¥"}}}}) << "¥"
                                << QString();
        QTest::newRow("no symbol: empty") << success(QJsonObject{{"currency", QJsonObject{}}}) << "" << QString();
        QTest::newRow("success with code 500 still counts")
            << QJsonObject{{"code", 500}, {"msg", "success"}, {"data", QJsonObject{}}} << "" << QString();
        QTest::newRow("refused") << QJsonObject{{"msg", "closed"}} << "$" << "closed";
        QTest::newRow("refused without msg") << QJsonObject{{"code", 1}} << "$" << "Failed to fetch site config";
    }

    void siteConfigReplies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, symbol);
        QFETCH(QString, error);
        route("GET " + siteConfigPath, json(reply));
        SignalOrder order(store.get());
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        QCOMPARE(store->fetchSiteConfig(), error.isEmpty());
        QCOMPARE(store->currencySymbol(), symbol);
        QCOMPARE(failed.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty())
            QCOMPARE(failed.first().first().toString(), error);
        QCOMPARE(order.names, error.isEmpty() ? QStringList({"isLoadingChanged", "isLoadingChanged", "siteConfigChanged",
                                                             "storeDataChanged"})
                                              : QStringList({"isLoadingChanged", "isLoadingChanged", "operationFailed"}));
    }

    void blockingPaymentMethodFailures_data()
    {
        QTest::addColumn<QJsonArray>("answers");
        QTest::addColumn<QJsonObject>("relogin");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("requests");

        const QJsonObject renewed = json(tokenReply(token(42, inOneDay(), "renewed")));
        QTest::newRow("success with code 500") << QJsonArray{json({{"code", 500}, {"msg", "success"}})} << renewed
                                               << "Failed to fetch payment methods" << 1;
        QTest::newRow("code as a string is no rejection")
            << QJsonArray{json({{"code", "40003"}, {"msg", "token expired"}})} << renewed << "token expired" << 1;
        QTest::newRow("rejected again after the recovery")
            << QJsonArray{json({{"code", 40003}, {"msg", "x"}})} << renewed << unavailable << 2;
        QTest::newRow("recovery fails") << QJsonArray{json({{"code", 40003}, {"msg", "x"}})}
                                        << json({{"msg", "wrong password"}}, 500) << unavailable << 1;
        QTest::newRow("HTTP 401 while signed in") << QJsonArray{json({{"msg", "x"}}, 401)} << renewed << unavailable << 1;
        QTest::newRow("HTTP 429") << QJsonArray{json({{"msg", "x"}}, 429)} << renewed << "Too many requests" << 1;
    }

    void blockingPaymentMethodFailures()
    {
        QFETCH(QJsonArray, answers);
        QFETCH(QJsonObject, relogin);
        QFETCH(QString, error);
        QFETCH(int, requests);
        QVERIFY(signIn());
        route("GET " + paymentMethodPath, answers);
        route("POST " + loginPath, relogin);
        SignalOrder order(store.get());
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        const qsizetype from = mark();
        QVERIFY(!store->fetchPaymentMethods());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), error);
        QCOMPARE(requestsTo(*panel, paymentMethodPath, from).size(), requests);
        // isLoading falls before the failure is reported.
        QCOMPARE(order.names.mid(order.names.size() - 2), QStringList({"isLoadingChanged", "operationFailed"}));
        QVERIFY(!store->hasPaymentMethods());
    }

    void paymentMethodsAsMaps_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("English") << "en" << QStringList({"WeChat Pay", "Alipay", "USDT (TRC20)"});
        QTest::newRow("Traditional Chinese") << "zh-Hant" << QStringList({"微信支付", "Alipay", "USDT (TRC20)"});
    }

    void paymentMethodsAsMaps()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, names);
        setLanguage(language);
        QVERIFY(signIn());
        QSignalSpy data(store.get(), &StoreHandler::storeDataChanged);
        QVERIFY(store->fetchPaymentMethods());
        QCOMPARE(data.size(), 1);
        QCOMPARE(store->paymentMethodNames(), names);
        QVERIFY(store->hasPaymentMethods());
        QVERIFY(store->hasBalancePaymentMethod());

        const QVariantMap wechat = store->getPaymentMethod(0);
        QCOMPARE(wechat.keys(),
                 QStringList({"fee_amount", "fee_percent", "icon", "icon_url", "id", "name", "platform"}));
        QCOMPARE(wechat.value("id").toInt(), 2);
        QCOMPARE(wechat.value("name").toString(), QStringLiteral("{\"en-US\":\"WeChat Pay\",\"zh-CN\":\"微信支付\"}"));
        QCOMPARE(wechat.value("icon_url").toString(), QStringLiteral("qrc:/payment/wechat_pay.png"));
        const QVariantMap alipay = store->getPaymentMethod(1);
        QCOMPARE(alipay.value("icon_url").toString(), QStringLiteral("qrc:/payment/alipay.png")); // query ignored
        QCOMPARE(alipay.value("fee_percent").toDouble(), 1.5);
        QCOMPARE(store->getPaymentMethod(2).value("icon_url").toString(), QStringLiteral("qrc:/payment/usdt.png"));
        QCOMPARE(store->getPaymentMethod(3), QVariantMap());
        QCOMPARE(store->getPaymentMethod(-1), QVariantMap());
    }

    void paymentMethodList_data()
    {
        QTest::addColumn<QJsonArray>("methods");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("balance");

        const auto method = [](int id, const QString &name, const QString &platform) {
            return QJsonObject{{"id", id}, {"name", name}, {"platform", platform}, {"icon", "missing.png"}};
        };
        QTest::newRow("balance in capitals is set apart")
            << QJsonArray{method(5, "Card", "stripe"), method(6, "Wallet", "BALANCE"), method(7, "Crypto", "crypto")}
            << QStringList({"Card", "Crypto"}) << true;
        QTest::newRow("balance with id 0 is no balance method")
            << QJsonArray{method(0, "Wallet", "balance"), method(7, "Crypto", "crypto")} << QStringList({"Crypto"})
            << false;
    }

    void paymentMethodList()
    {
        QFETCH(QJsonArray, methods);
        QFETCH(QStringList, names);
        QFETCH(bool, balance);
        setLanguage("en");
        route("GET " + paymentMethodPath, json(success(QJsonObject{{"list", methods}})));
        QVERIFY(signIn());
        QVERIFY(store->fetchPaymentMethods());
        QCOMPARE(store->paymentMethodNames(), names);
        QCOMPARE(store->hasBalancePaymentMethod(), balance);
        QCOMPARE(store->getPaymentMethod(names.size() - 1).value("name").toString(), names.last());
        QCOMPARE(store->getPaymentMethod(0).value("icon_url").toString(), QString());
    }

    void tokenRejectionIsRecoveredOnce_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonArray>("answers");
        QTest::addColumn<QString>("error");

        const QJsonObject catalogue = json(catalogReply({plan(1, "Basic")}));
        const QJsonObject methods = json(success(QJsonObject{{"list", QJsonArray{}}}));
        QTest::newRow("catalogue: HTTP 401, then accepted")
            << catalogPath << QJsonArray{json({{"msg", "unauthorized"}}, 401), catalogue} << QString();
        QTest::newRow("catalogue: code 40002, then accepted")
            << catalogPath << QJsonArray{json({{"code", 40002}, {"msg", "x"}}), catalogue} << QString();
        QTest::newRow("catalogue: rejected twice reports the msg")
            << catalogPath << QJsonArray{json({{"code", 40003}, {"msg", "token is gone"}})} << "token is gone";
        QTest::newRow("catalogue: HTTP 401 twice")
            << catalogPath << QJsonArray{json({{"msg", "unauthorized"}}, 403)} << unavailable;
        QTest::newRow("payment methods: HTTP 401, then accepted")
            << paymentMethodPath << QJsonArray{json({{"msg", "unauthorized"}}, 401), methods} << QString();
        QTest::newRow("payment methods: msg token expired in capitals, then accepted")
            << paymentMethodPath << QJsonArray{json({{"msg", "  TOKEN EXPIRED "}}), methods} << QString();
        QTest::newRow("payment methods: rejected twice")
            << paymentMethodPath << QJsonArray{json({{"code", 40005}, {"msg", "x"}})} << unavailable;
    }

    void tokenRejectionIsRecoveredOnce()
    {
        QFETCH(QString, path);
        QFETCH(QJsonArray, answers);
        QFETCH(QString, error);
        QVERIFY(signIn());
        const QString firstToken = sessionToken;
        const QString renewed = token(42, inOneDay(), "renewed");
        route("GET " + path, answers);
        route("POST " + loginPath, json(tokenReply(renewed)));
        SignalOrder order(store.get());
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        const qsizetype from = mark();
        QVERIFY(load(true));

        const QList<QJsonObject> sent = requestsTo(*panel, path, from);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(header(sent[0], "Authorization"), firstToken);
        QCOMPARE(header(sent[1], "Authorization"), renewed);
        QCOMPARE(requestsTo(*panel, loginPath, from).size(), 1);
        QCOMPARE(failed.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty())
            QCOMPARE(failed.first().first().toString(), error);
        QCOMPARE(order.names.mid(order.names.size() - 2), QStringList({"isLoadingChanged", "storeDataChanged"}));
        QCOMPARE(store->hasStoreData(), error.isEmpty());
    }

    void bothStepsRejectedShareOneRecovery()
    {
        QVERIFY(signIn());
        const QString renewed = token(42, inOneDay(), "renewed");
        const QJsonObject rejected = json({{"msg", "unauthorized"}}, 401);
        route("GET " + catalogPath, QJsonArray{rejected, json(catalogReply({plan(1, "Basic")}))});
        route("GET " + paymentMethodPath, QJsonArray{rejected, json(success(QJsonObject{{"list", QJsonArray{}}}))});
        route("POST " + loginPath, json(tokenReply(renewed)));
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        const qsizetype from = mark();
        QVERIFY(load(true));
        QCOMPARE(requestsTo(*panel, loginPath, from).size(), 1);
        for (const QString &path : {catalogPath, paymentMethodPath}) {
            const QList<QJsonObject> sent = requestsTo(*panel, path, from);
            QCOMPARE(sent.size(), 2);
            QCOMPARE(header(sent[1], "Authorization"), renewed);
        }
        QCOMPARE(failed.size(), 0);
        QVERIFY(store->hasStoreData());
    }

    void stepFailuresArriveBeforeTheLoadEnds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("error");

        QTest::newRow("site config refused") << siteConfigPath << json({{"msg", "closed"}}) << "closed";
        QTest::newRow("site config without msg") << siteConfigPath << json({{"code", 7}})
                                                 << "Failed to fetch site config";
        QTest::newRow("site config server error")
            << siteConfigPath << json({{"msg", "x"}}, 500) << "Server error, please try again later";
        QTest::newRow("site config 401 is not recovered")
            << siteConfigPath << json({{"msg", "x"}}, 401) << "Authentication expired, please log in again";
        QTest::newRow("payment methods success with code 500")
            << paymentMethodPath << json({{"code", 500}, {"msg", "success"}}) << "Failed to fetch payment methods";
        QTest::newRow("payment methods refused") << paymentMethodPath << json({{"code", 9}, {"msg", "nope"}}) << "nope";
        QTest::newRow("payment methods rate limited") << paymentMethodPath << json({{"msg", "x"}}, 429)
                                                      << "Too many requests";
        QTest::newRow("catalogue total disagrees")
            << catalogPath << json(catalogReply({plan(1, "A"), plan(2, "B")}, 3)) << "store_catalog_incomplete";
        QTest::newRow("catalogue duplicate ids")
            << catalogPath << json(catalogReply({plan(1, "A"), plan(1, "B")})) << "store_catalog_incomplete";
        QTest::newRow("catalogue total as a string")
            << catalogPath
            << json(success(QJsonObject{{"list", QJsonArray{plan(1, "A"), plan(2, "B")}}, {"total", "2"}}))
            << "store_catalog_incomplete";
        QTest::newRow("catalogue success with code 500")
            << catalogPath << json({{"code", 500}, {"msg", "success"}}) << "store_catalog_incomplete";
        QTest::newRow("catalogue code 401 is rate limiting")
            << catalogPath << json({{"code", 401}, {"msg", "slow down"}}) << "Too many requests";
        QTest::newRow("catalogue refused") << catalogPath << json({{"code", 9}, {"msg", "maintenance"}})
                                           << "maintenance";
        QTest::newRow("catalogue HTTP 429") << catalogPath << json({{"msg", "x"}}, 429) << "Too many requests";
    }

    void stepFailuresArriveBeforeTheLoadEnds()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, error);
        QVERIFY(signIn());
        route("GET " + path, answer);
        SignalOrder order(store.get());
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        QVERIFY(load(true));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), error);
        // One failure, then the end of the load: isLoadingChanged and one storeDataChanged.
        const qsizetype failedAt = order.names.indexOf("operationFailed");
        QCOMPARE(order.names.mid(order.names.size() - 2), QStringList({"isLoadingChanged", "storeDataChanged"}));
        QVERIFY(failedAt < order.names.size() - 2);
        QCOMPARE(order.names.count("storeDataChanged"), 1);
        QVERIFY(!store->hasStoreData());
        QVERIFY(!store->isLoading());
    }

    void catalogueFailureBlocksLoads_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("blockMs");

        const auto tooMany = [](const QString &retryAfter) {
            QJsonObject answer = json({{"msg", "x"}}, 429);
            if (!retryAfter.isEmpty())
                answer.insert("headers", QJsonObject{{"Retry-After", retryAfter}});
            return answer;
        };
        QTest::newRow("429 with Retry-After 120") << tooMany("120") << "Too many requests" << qint64(120000);
        QTest::newRow("429 with Retry-After 10") << tooMany("10") << "Too many requests" << qint64(30000);
        QTest::newRow("429 without Retry-After") << tooMany(QString()) << "Too many requests" << qint64(30000);
        QTest::newRow("incomplete catalogue") << json(catalogReply({plan(1, "A")}, 2)) << "store_catalog_incomplete"
                                              << qint64(30000);
        QTest::newRow("refused catalogue") << json({{"code", 9}, {"msg", "maintenance"}})
                                           << "store_catalog_incomplete" << qint64(30000);
    }

    void catalogueFailureBlocksLoads()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, error);
        QFETCH(qint64, blockMs);
        QVERIFY(signIn());
        QVERIFY(load(true));
        const QStringList plans = store->subscriptionNames();

        route("GET " + catalogPath, answer);
        LogCapture capture;
        QVERIFY(load(true));
        QCOMPARE(store->subscriptionNames(), plans); // the previous plans stay
        QList<QJsonObject> lines = capture.diagnostics(catalogTag);
        lines.removeIf([](const QJsonObject &line) { return line.isEmpty(); });
        QCOMPARE(lines.size(), 1);
        if (error == "store_catalog_incomplete" && answer.value("json").toObject().value("msg") == "success")
            QCOMPARE(capture.messages().filter("rejected incomplete catalog; retained previous plans").size(), 1);
        QCOMPARE(lines[0].value("event").toString(), QStringLiteral("catalog_fetch_failed"));
        QCOMPARE(lines[0].value("language").toString(), QStringLiteral("zh-CN"));
        QCOMPARE(lines[0].value("retryAfterMs").toInteger(), blockMs);

        // Fresh data is still reported while loads are refused.
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        QSignalSpy data(store.get(), &StoreHandler::storeDataChanged);
        const qsizetype from = mark();
        QVERIFY(store->ensureStoreData());
        QCOMPARE(data.size(), 1);
        QVERIFY(!store->refreshStoreData());
        advance(blockMs - 1);
        QVERIFY(!store->refreshStoreData());
        QCOMPARE(failed.size(), 2);
        for (const QList<QVariant> &args : failed)
            QCOMPARE(args.first().toString(), error);
        QCOMPARE(storeRequests(from), QStringList());

        // The block ends, and an accepted catalogue lifts any new one at once.
        advance(1);
        route("GET " + catalogPath, json(catalogReply({plan(1, "Basic")})));
        QVERIFY(load(true));
        QCOMPARE(store->subscriptionNames(), QStringList({"Basic"}));
        QVERIFY(load(true));
    }

    void signOutDuringLoadSilencesIt()
    {
        QVERIFY(signIn());
        QJsonObject slow = json(catalogReply({plan(1, "Basic")}));
        slow.insert("delayMs", 400);
        route("GET " + catalogPath, slow);
        route("GET " + paymentMethodPath, QJsonObject{{"delayMs", 400}, {"json", QJsonObject{{"msg", "nope"}}}});
        QVERIFY(store->refreshStoreData());
        QVERIFY(store->isLoading());
        LogCapture capture;
        auth->logout();
        QVERIFY(!store->isLoading());
        SignalOrder order(store.get());
        QTest::qWait(800);
        QCOMPARE(order.names, QStringList());
        QVERIFY(capture.messages().filter(catalogTag).isEmpty());
        QVERIFY(!store->hasStoreSubscriptions());
    }

    void fetchSubscriptionsWaitsForTheCatalogue()
    {
        QVERIFY(signIn());
        SignalOrder order(store.get());
        const qsizetype from = mark();
        QVERIFY(store->fetchSubscriptions());
        QCOMPARE(storeRequests(from), QStringList({catalogRequest}));
        QCOMPARE(order.names, QStringList({"isLoadingChanged", "purchaseEligibilityChanged", "subscriptionsChanged",
                                           "isLoadingChanged", "storeDataChanged"}));
        QVERIFY(store->hasStoreSubscriptions());
        // Fresh for this user: nothing sent, nothing emitted.
        order.names.clear();
        QVERIFY(store->fetchSubscriptions());
        QCOMPARE(order.names, QStringList());

        // While a load runs it refuses quietly.
        QVERIFY(store->refreshStoreData());
        order.names.clear();
        advance(catalogMaxAge());
        QVERIFY(!store->fetchSubscriptions());
        QCOMPARE(order.names, QStringList());
        QSignalSpy data(store.get(), &StoreHandler::storeDataChanged);
        QVERIFY(data.wait(10000));

        // A failure is reported and the wait ends with false.
        route("GET " + catalogPath, json({{"code", 9}, {"msg", "maintenance"}}));
        QSignalSpy failed(store.get(), &StoreHandler::operationFailed);
        advance(catalogMaxAge());
        QVERIFY(!store->fetchSubscriptions());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("maintenance"));
        QVERIFY(!store->isLoading());
    }

private:
    static qint64 catalogMaxAge() { return StoreHandler::catalogMaxAgeMs; }
};

QTEST_GUILESS_MAIN(TestStoreHandler)
#include "tst_storehandler.moc"
