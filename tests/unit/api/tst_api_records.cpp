/*
 * Checks the text of the URL constants and how API records are filled from JSON replies. The
 * record tests pass literal JSON through parse(), hand the resulting object to a record's static
 * fromJson() and compare fields, with a default-constructed record as the expected result for a
 * value of the wrong shape. Slots ending in _data() supply rows, and Qt Test runs the slot of the
 * same name without that suffix once per row. The tests share no mutable state, so one can be run
 * or moved without the others.
 */
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include "api/announcementListResponse.h"
#include "api/order.h"
#include "api/orderCheckoutResponse.h"
#include "api/paymentMethodListResponse.h"
#include "api/siteAuthConfig.h"
#include "api/siteConfigResponse.h"
#include "api/urls.h"
#include "api/userInfo.h"
#include "testProfile.h"

namespace {

// Aborts the run on malformed text, so a typo in a literal can't turn into an empty object and
// satisfy a test that expects defaults. Valid JSON whose root is an array still comes back as an
// empty object, because that isn't a parse error.
QJsonObject parse(const QByteArray &json)
{
    QJsonParseError error;
    // A failed parse gives a null document, whose object() is empty, so calling it before the
    // error check does no harm.
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return object;
}

} // namespace

// Qt Test finds test functions through the meta-object as private slots. A new test has to stand
// in that section, and its row supplier must carry the same name plus _data, or the rows are not
// found.
class TestApiRecords : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    // Uses the path both as expected value and as row name, so a failure names the endpoint. Rows
    // hold the address of a constant, which is dereferenced when the row is created.
    void endpointTable_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        const QList<std::pair<const QString *, const char *>> rows{
            {&API::Urls::authLogin, "/v1/auth/login"},
            {&API::Urls::authLoginTelephone, "/v1/auth/login/telephone"},
            {&API::Urls::authRegister, "/v1/auth/register"},
            {&API::Urls::authRegisterTelephone, "/v1/auth/register/telephone"},
            {&API::Urls::authReset, "/v1/auth/reset"},
            {&API::Urls::authResetTelephone, "/v1/auth/reset/telephone"},
            {&API::Urls::authCheck, "/v1/auth/check"},
            {&API::Urls::authCheckTelephone, "/v1/auth/check/telephone"},
            {&API::Urls::authConfig, "/v1/auth/config"},
            {&API::Urls::publicUserSubscribe, "/v1/public/user/subscribe"},
            {&API::Urls::publicUserInfo, "/v1/public/user/info"},
            {&API::Urls::publicPortalSubscribe, "/v1/public/portal/subscribe"},
            {&API::Urls::publicPortalPaymentMethod, "/v1/public/portal/payment-method"},
            {&API::Urls::publicPortalPurchase, "/v1/public/portal/purchase"},
            {&API::Urls::publicPortalPre, "/v1/public/portal/pre"},
            {&API::Urls::publicPortalOrderCheckout, "/v1/public/portal/order/checkout"},
            {&API::Urls::publicPortalOrderStatus, "/v1/public/portal/order/status"},
            {&API::Urls::publicOrderPre, "/v1/public/order/pre"},
            {&API::Urls::publicOrderPurchase, "/v1/public/order/purchase"},
            {&API::Urls::publicOrderRenewal, "/v1/public/order/renewal"},
            {&API::Urls::publicOrderReset, "/v1/public/order/reset"},
            {&API::Urls::publicOrderList, "/v1/public/order/list"},
            {&API::Urls::publicOrderDetail, "/v1/public/order/detail"},
            {&API::Urls::publicOrderClose, "/v1/public/order/close"},
            {&API::Urls::publicSubscribeList, "/v1/public/subscribe/list"},
            {&API::Urls::publicSubscribeNodeList, "/v1/public/subscribe/node/list"},
            {&API::Urls::publicSubscribeClaimFree, "/v1/public/subscribe/claim_free"},
            {&API::Urls::apiSubscribe, "/api/subscribe"},
            {&API::Urls::commonSiteConfig, "/v1/common/site/config"},
            {&API::Urls::commonSendCode, "/v1/common/send_code"},
            {&API::Urls::commonSendSmsCode, "/v1/common/send_sms_code"},
            {&API::Urls::commonCheckVerificationCode, "/v1/common/check_verification_code"},
            {&API::Urls::commonHeartbeat, "/v1/common/heartbeat"},
            {&API::Urls::publicAnnouncementList, "/v1/public/announcement/list"},
            {&API::Urls::publicTicket, "/v1/public/ticket/"},
            {&API::Urls::publicTicketList, "/v1/public/ticket/list"},
            {&API::Urls::publicTicketDetail, "/v1/public/ticket/detail"},
            {&API::Urls::publicTicketFollow, "/v1/public/ticket/follow"},
            {&API::Urls::publicTicket2, "/v1/public/ticket/"},
        };
        // Pins the table's size: adding or removing a row fails until this number changes too. A
        // failed QCOMPARE returns at once, so no rows would be created in that case.
        QCOMPARE(rows.size(), 39);
        for (const auto &[url, path] : rows)
            QTest::newRow(path) << *url << QString::fromLatin1(path);
    }
    void endpointTable()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        QCOMPARE(url, API::Urls::base + path);
        const QUrl parsed(url);
        QVERIFY(parsed.isValid());
        QCOMPARE(parsed.scheme(), QStringLiteral("https"));
        QCOMPARE(parsed.host(), QUrl(API::Urls::base).host());
        // QUrl reports -1 when no port is written in the URL, so this demands that the table
        // leaves the port out.
        QCOMPARE(parsed.port(), -1);
        QCOMPARE(parsed.path(), path);
        // Callers attach their own query with setQuery(), which replaces an existing one, so a
        // query in a constant would be lost.
        QVERIFY(!parsed.hasQuery());
    }

    void placeholderBase()
    {
        const QUrl base(API::Urls::base);
        QCOMPARE(base.scheme(), QStringLiteral("https"));
        QVERIFY(!base.host().isEmpty());
        QVERIFY(base.path().isEmpty());
        QCOMPARE(base.port(), -1);
        QVERIFY(!API::Urls::base.endsWith(QLatin1Char('/')));
        // A reserved name: should a URL ever escape unre-targeted, it resolves nowhere.
        QVERIFY(base.host().endsWith(QLatin1String(".invalid")));
        // Two constants name the same endpoint, so a change to one has to be made to the other.
        QCOMPARE(API::Urls::publicTicket, API::Urls::publicTicket2);
    }

    // Building twice with the same token must give identical text, which rules out a varying part
    // such as a timestamp; one changed letter must give different text.
    void subscriptionUrlTextDependsOnlyOnToken()
    {
        // The tokens used are plain letters, so percent-encoding plays no part in the comparison.
        auto build = [](const QString &token) {
            QUrl url(API::Urls::apiSubscribe);
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("token"), token);
            url.setQuery(query);
            return url.toString();
        };
        QCOMPARE(build(QStringLiteral("abc")), build(QStringLiteral("abc")));
        QCOMPARE(build(QStringLiteral("abc")), API::Urls::base + QStringLiteral("/api/subscribe?token=abc"));
        QVERIFY(build(QStringLiteral("abc")) != build(QStringLiteral("abd")));
    }

    // An empty value stands for leaving the keys out; other values are raw JSON text. The count is
    // the number of records expected in both lists.
    void userInfoLists_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("count");
        QTest::newRow("missing") << QByteArray() << 0;
        QTest::newRow("null") << QByteArray("null") << 0;
        QTest::newRow("object") << QByteArray(R"({"id":1})") << 0;
        // The string and the null keep their places as default records, hence 3 and not 1. The
        // object serves both lists: the auth method takes auth_type and verified from it, the
        // device takes id.
        QTest::newRow("array with non-objects") << QByteArray(R"([{"id":3,"auth_type":"email","verified":true},"x",null])") << 3;
    }
    void userInfoLists()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, count);
        // Splices the same text under both keys, so the "null" row becomes
        // {"auth_methods":null,"user_devices":null}.
        const QByteArray json = value.isEmpty() ? QByteArray("{}")
                                                : "{\"auth_methods\":" + value + ",\"user_devices\":" + value + "}";
        const API::UserInfo user = API::UserInfo::fromJson(parse(json));
        QCOMPARE(int(user.auth_methods.size()), count);
        QCOMPARE(int(user.user_devices.size()), count);
        // With a count of 0 the lists are empty and at(0) would be out of range.
        if (count) {
            QCOMPARE(user.auth_methods.at(0).auth_type, QStringLiteral("email"));
            QCOMPARE(user.auth_methods.at(0).verified, true);
            QCOMPARE(user.user_devices.at(0).id, 3);
            QCOMPARE(user.auth_methods.at(1), API::UserAuthMethod());
            QCOMPARE(user.user_devices.at(2), API::UserDevice());
        }
    }

    // Shows which conversions the reader makes. Digit strings are accepted for the 64-bit id and
    // deleted_at, but not for referer_id, which reads as 0.
    void userInfoReply()
    {
        const QJsonObject reply = parse(R"({"code":200,"msg":"success","data":{
            "id":"123456789012","balance":1250,"gift_amount":300,"refer_code":"QX12","telegram":2147483648,
            "referer_id":"9","is_admin":"true","deleted_at":"1700000000","rules":["a",1],
            "auth_methods":[{"auth_type":"mobile","auth_identifier":"13800000000","verified":false}]}})");
        const API::UserInfo user = API::UserInfo::fromJson(reply[QLatin1String("data")].toObject());
        QCOMPARE(user.id, qint64(123456789012));
        QCOMPARE(user.balance, 1250.0);
        QCOMPARE(user.gift_amount, 300.0);
        QCOMPARE(user.refer_code, QStringLiteral("QX12"));
        // 2147483648 is one above the largest 32-bit signed value; it reads as 0 instead of
        // wrapping to a negative number.
        QCOMPARE(user.telegram, 0);
        QCOMPARE(user.referer_id, 0);
        // The string "true" isn't a JSON boolean, so the value is false, yet the optional is set
        // because the key was there.
        QCOMPARE(user.is_admin, std::optional<bool>(false));
        QCOMPARE(user.deleted_at, std::optional<qint64>(1700000000));
        // The number 1 becomes an empty string instead of being dropped, so later entries would
        // keep their index.
        QCOMPARE(user.rules, (QStringList{QStringLiteral("a"), QString()}));
        QCOMPARE(user.auth_methods.at(0).auth_identifier, QStringLiteral("13800000000"));
    }

    void siteConfiguration()
    {
        // The literal holds non-ASCII characters as raw bytes, so this source has to stay UTF-8,
        // the encoding QJsonDocument expects.
        const auto full = API::SiteConfigResponse::fromJson(parse(R"({"msg":"success","data":{
            "site_name":"Qumo","custom_data":{"a":1},"currency":{"currency_unit":"CNY","currency_symbol":"¥"},
            "auth":{"mobile":{"enable":true,"whitelist":["86"]},"email":{"enable":true,"domain_suffix_list":"a.com,b.com"}}}})"));
        QCOMPARE(full.msg, QStringLiteral("success"));
        QCOMPARE(full.data.site_name, QStringLiteral("Qumo"));
        QCOMPARE(full.data.custom_data, QString()); // a text, not an object
        QCOMPARE(full.data.currency.currency_unit, QStringLiteral("CNY"));
        QCOMPARE(full.data.currency.currency_symbol, QStringLiteral("¥"));

        // A currency that is null, a bare string or an array gives the default record; the symbol
        // is not picked out of the last two.
        for (const QByteArray &currency : {QByteArray("null"), QByteArray("\"¥\""), QByteArray("[\"¥\"]")}) {
            const auto site = API::SiteConfig::fromJson(parse("{\"currency\":" + currency + "}"));
            QCOMPARE(site.currency, API::SiteConfig::Currency());
        }

        const auto auth = API::SiteAuthConfig::fromJson(parse(R"({"mobile":{"enable":true,"enable_whitelist":true,
            "whitelist":["86","852"]},"email":{"enable":true,"enable_verify":true,"domain_suffix_list":"a.com,b.com"}})"));
        QVERIFY(auth.mobile.enable);
        QCOMPARE(auth.mobile.whitelist, (QStringList{QStringLiteral("86"), QStringLiteral("852")}));
        QCOMPARE(auth.email.domain_suffix_list, QStringLiteral("a.com,b.com"));
        // A section of the wrong type falls back to its defaults by itself: mobile is lost here,
        // but email beside it is still read.
        const auto noMobile = API::SiteAuthConfig::fromJson(parse(R"({"mobile":true,"email":{"enable":true}})"));
        QCOMPARE(noMobile.mobile, API::SiteAuthConfig::Mobile());
        QVERIFY(noMobile.email.enable);
    }

    // Puts the same text under payment and subscribe; read tells whether its fields should arrive
    // in both records.
    void orderNestedRecords_data()
    {
        QTest::addColumn<QByteArray>("nested"); // empty: both keys missing
        QTest::addColumn<bool>("read");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("string") << QByteArray("\"alipay\"") << false;
        // An array is not unwrapped, even though its one element would be a usable object.
        QTest::newRow("array") << QByteArray(R"([{"id":4,"name":"Alipay"}])") << false;
        QTest::newRow("object") << QByteArray(R"({"id":4,"name":"Alipay","unit_time":"Month"})") << true;
    }
    void orderNestedRecords()
    {
        QFETCH(QByteArray, nested);
        QFETCH(bool, read);
        // order_no is present in both forms, so the test also shows that a bad nested value
        // doesn't stop the rest of the order from being read.
        const QByteArray json = nested.isEmpty() ? QByteArray(R"({"order_no":"N1"})")
                                                 : R"({"order_no":"N1","payment":)" + nested + ",\"subscribe\":" + nested + "}";
        const API::Order order = API::Order::fromJson(parse(json));
        QCOMPARE(order.order_no, QStringLiteral("N1"));
        if (read) {
            QCOMPARE(order.payment.id, 4);
            QCOMPARE(order.payment.name, QStringLiteral("Alipay"));
            QCOMPARE(order.subscribe.id, 4);
            QCOMPARE(order.subscribe.unit_time, QStringLiteral("Month"));
        } else {
            QCOMPARE(order.payment, API::PaymentMethod());
            QCOMPARE(order.subscribe, API::SubscribeItem());
        }
    }

    // The link fields don't fill in for one another: payurl and pay_url differ by an underscore
    // and keep their own values, while the absent qrcode and urlscheme stay unset.
    void checkoutLinksAreIndependent()
    {
        const auto both = API::OrderCheckoutResponse::fromJson(parse(R"({"msg":"success","data":{"type":"url",
            "checkout_url":"","payurl":"https:\/\/pay.example\/a","pay_url":"https:\/\/pay.example\/b"}})"));
        QCOMPARE(both.msg, QStringLiteral("success"));
        QCOMPARE(both.data.type, QStringLiteral("url"));
        // An empty string counts as present. QString compares null and empty as equal, so what
        // this pins is that the optional has a value.
        QCOMPARE(both.data.checkout_url, std::optional<QString>(QString(QLatin1String(""))));
        QCOMPARE(both.data.payurl, std::optional<QString>(QStringLiteral("https://pay.example/a")));
        QCOMPARE(both.data.pay_url, std::optional<QString>(QStringLiteral("https://pay.example/b")));
        QVERIFY(!both.data.qrcode.has_value());
        QVERIFY(!both.data.urlscheme.has_value());

        // A null link leaves the optional unset, unlike the empty string above, so has_value()
        // tells the two replies apart.
        const auto balance = API::OrderCheckoutResponse::fromJson(parse(R"({"msg":"success","data":{"type":"balance","checkout_url":null}})"));
        QCOMPARE(balance.data.type, QStringLiteral("balance"));
        QVERIFY(!balance.data.checkout_url.has_value());
    }

    void paymentMethodsReply()
    {
        // The list mixes a plain name, a name given as an object of translations, and a number.
        // The number still takes up a place, so the size is 3 and index 2 holds a default record.
        const auto reply = API::PaymentMethodListResponse::fromJson(parse(R"({"msg":"success","data":{"list":[
            {"id":1,"name":"Balance","platform":"balance","fee_mode":0},
            {"id":2,"name":{"en":"Card","zh-CN":"银行卡"},"platform":"stripe","icon":"card.svg","fee_mode":1,"fee_percent":2.5,"fee_amount":30},
            7]}})"));
        QCOMPARE(reply.data.list.size(), std::size_t(3));
        QCOMPARE(reply.data.list.at(0).platform, QStringLiteral("balance"));
        const API::PaymentMethod &card = reply.data.list.at(1);
        // The translations survive as JSON text for the store to localise.
        const QJsonObject names = QJsonDocument::fromJson(card.name.toUtf8()).object();
        QCOMPARE(names.value(QStringLiteral("zh-CN")).toString(), QStringLiteral("银行卡"));
        QCOMPARE(card.fee_percent, 2.5);
        QCOMPARE(card.fee_amount, 30.0);
        QCOMPARE(reply.data.list.at(2), API::PaymentMethod());
    }

    void announcementsReply()
    {
        // total is written 7.0 and must read as the integer 7; it isn't compared with the three
        // elements actually sent. The flags 1 and "true" are not JSON booleans and read as false,
        // while the digit string in created_at is accepted.
        const auto reply = API::AnnouncementListResponse::fromJson(parse(R"({"msg":"success","data":{"total":7.0,
            "announcements":[{"id":1,"title":"Maintenance","content":"Tonight","show":true,"pinned":1,"popup":"true",
            "created_at":"1767225600"},5,null]}})"));
        QCOMPARE(reply.data.total, 7);
        QCOMPARE(reply.data.announcements.size(), std::size_t(3));
        const API::Announcement &first = reply.data.announcements.at(0);
        QCOMPARE(first.title, QStringLiteral("Maintenance"));
        QVERIFY(first.show);
        QVERIFY(!first.pinned);
        QVERIFY(!first.popup);
        QCOMPARE(first.created_at, qint64(1767225600));
        QCOMPARE(reply.data.announcements.at(1), API::Announcement());
        QCOMPARE(reply.data.announcements.at(2), API::Announcement());
    }
};

// The guiless variant creates a QCoreApplication, so no display is needed. The .moc include below
// is required because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestApiRecords)
#include "tst_api_records.moc"
