#include <QJsonDocument>
#include <QtTest>

#include "api/announcementListResponse.h"
#include "api/checkVerificationCodeResponse.h"
#include "api/createOrderResponse.h"
#include "api/jsonRead.h"
#include "api/order.h"
#include "api/orderCheckoutResponse.h"
#include "api/paymentMethodListResponse.h"
#include "api/preOrderResponse.h"
#include "api/sendCodeResponse.h"
#include "api/siteAuthConfig.h"
#include "api/siteConfigResponse.h"
#include "api/tokenResponse.h"
#include "api/userInfo.h"
#include "api/userSubscribeItem.h"
#include "testProfile.h"

#include <functional>
#include <limits>

namespace {

enum class Rule { Int64, Int32, Real, Text, Flag, NameOrTranslations, OptionalText, OptionalFlag, OptionalInt64, OptionalReal };

using Reader = std::function<QVariant(const QJsonObject &)>;

// One scalar member of one record: the JSON key it is read from and how to reach
// it from the object that holds the key.
struct Member
{
    QString name;
    QString key;
    Rule rule;
    Reader read;
};

template <typename T>
QVariant present(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Places the probed object where the record expects it inside a whole reply.
QJsonObject inData(const QJsonObject &object)
{
    return QJsonObject{{QStringLiteral("data"), object}};
}

QJsonObject inKey(const char *key, const QJsonObject &object)
{
    return QJsonObject{{QLatin1String(key), object}};
}

#define MEMBER(Record, key, expr, rule)                                                              \
    Member{QStringLiteral(#Record "." #expr), QStringLiteral(key), Rule::rule,                       \
           [](const QJsonObject &o) { return QVariant::fromValue(API::Record::fromJson(o).expr); }}
#define OPTIONAL_MEMBER(Record, key, expr, rule)                                                     \
    Member{QStringLiteral(#Record "." #expr), QStringLiteral(key), Rule::rule,                       \
           [](const QJsonObject &o) { return present(API::Record::fromJson(o).expr); }}
#define ENVELOPE_MEMBER(Record, key, expr, rule)                                                     \
    Member{QStringLiteral(#Record "." #expr), QStringLiteral(key), Rule::rule,                       \
           [](const QJsonObject &o) { return QVariant::fromValue(API::Record::fromJson(inData(o)).expr); }}
#define LIST_MEMBER(Record, key, expr, rule)                                                         \
    Member{QStringLiteral(#Record "." #expr), QStringLiteral(key), Rule::rule, [](const QJsonObject &o) { \
               return QVariant::fromValue(API::Record::listFromJson(QJsonArray{o}).at(0).expr);         \
           }}

QList<Member> members()
{
    return {
        MEMBER(UserSubscribeItem, "id", id, Int64),
        MEMBER(UserSubscribeItem, "user_id", user_id, Int32),
        MEMBER(UserSubscribeItem, "order_id", order_id, Int64),
        MEMBER(UserSubscribeItem, "subscribe_id", subscribe_id, Int32),
        MEMBER(UserSubscribeItem, "start_time", start_time, Int64),
        MEMBER(UserSubscribeItem, "expire_time", expire_time, Int64),
        MEMBER(UserSubscribeItem, "finished_at", finished_at, Int64),
        MEMBER(UserSubscribeItem, "reset_time", reset_time, Int64),
        MEMBER(UserSubscribeItem, "traffic", traffic, Int64),
        MEMBER(UserSubscribeItem, "download", download, Int64),
        MEMBER(UserSubscribeItem, "upload", upload, Int64),
        MEMBER(UserSubscribeItem, "token", token, Text),
        MEMBER(UserSubscribeItem, "status", status, Int32),
        MEMBER(UserSubscribeItem, "created_at", created_at, Int64),
        MEMBER(UserSubscribeItem, "updated_at", updated_at, Int64),
        MEMBER(UserSubscribeItem, "is_try_out", is_try_out, Flag),
        MEMBER(UserSubscribePlan, "id", id, Int32),
        MEMBER(UserSubscribePlan, "name", name, Text),
        MEMBER(UserSubscribePlan, "description", description, Text),
        MEMBER(UserSubscribePlan, "replacement", replacement, Int64),
        MEMBER(UserSubscribePlan, "traffic", traffic, Int64),
        MEMBER(UserSubscribePlan, "device_limit", device_limit, Int32),
        MEMBER(UserSubscribePlan, "reset_cycle", reset_cycle, Int32),
        MEMBER(UserSubscribePlan, "renewal_reset", renewal_reset, Flag),
        MEMBER(UserSubscribePlan, "language", language, Text),
        MEMBER(UserSubscribePlan, "unit_price", unit_price, Real),
        MEMBER(UserSubscribePlan, "unit_time", unit_time, Text),
        MEMBER(UserSubscribePlan, "show", show, Flag),
        MEMBER(SubscribeNode, "id", id, Int32),
        MEMBER(SubscribeNode, "name", name, Text),
        MEMBER(SubscribeNode, "uuid", uuid, Text),
        MEMBER(SubscribeNode, "protocol", protocol, Text),
        MEMBER(SubscribeNode, "port", port, Int32),
        MEMBER(SubscribeNode, "address", address, Text),
        MEMBER(SubscribeNode, "country", country, Text),
        MEMBER(SubscribeNode, "city", city, Text),
        MEMBER(SubscribeNode, "created_at", created_at, Int64),
        MEMBER(SubscribeItem, "id", id, Int32),
        MEMBER(SubscribeItem, "name", name, Text),
        MEMBER(SubscribeItem, "language", language, Text),
        MEMBER(SubscribeItem, "description", description, Text),
        MEMBER(SubscribeItem, "unit_price", unit_price, Real),
        MEMBER(SubscribeItem, "unit_time", unit_time, Text),
        MEMBER(SubscribeItem, "replacement", replacement, Int32),
        MEMBER(SubscribeItem, "inventory", inventory, Int32),
        MEMBER(SubscribeItem, "traffic", traffic, Int64),
        MEMBER(SubscribeItem, "speed_limit", speed_limit, Int32),
        MEMBER(SubscribeItem, "device_limit", device_limit, Int32),
        MEMBER(SubscribeItem, "quota", quota, Int32),
        MEMBER(SubscribeItem, "show", show, Flag),
        MEMBER(SubscribeItem, "sell", sell, Flag),
        MEMBER(SubscribeItem, "sort", sort, Int32),
        MEMBER(SubscribeItem, "deduction_ratio", deduction_ratio, Real),
        MEMBER(SubscribeItem, "allow_deduction", allow_deduction, Flag),
        MEMBER(SubscribeItem, "reset_cycle", reset_cycle, Int32),
        MEMBER(SubscribeItem, "renewal_reset", renewal_reset, Flag),
        MEMBER(SubscribeItem, "show_original_price", show_original_price, Flag),
        MEMBER(SubscribeItem, "created_at", created_at, Int64),
        MEMBER(SubscribeItem, "updated_at", updated_at, Int64),
        LIST_MEMBER(SubscribeDiscount, "quantity", quantity, Int32),
        LIST_MEMBER(SubscribeDiscount, "discount", discount, Real),
        ENVELOPE_MEMBER(TokenResponse, "token", data.token, Text),
        ENVELOPE_MEMBER(SendCodeResponse, "status", data.status, Flag),
        Member{QStringLiteral("SendCodeResponse.data.code"), QStringLiteral("code"), Rule::OptionalText,
               [](const QJsonObject &o) { return present(API::SendCodeResponse::fromJson(inData(o)).data.code); }},
        ENVELOPE_MEMBER(CheckVerificationCodeResponse, "status", data.status, Flag),
        ENVELOPE_MEMBER(CreateOrderResponse, "order_no", data.order_no, Text),
        ENVELOPE_MEMBER(PreOrderResponse, "price", data.price, Real),
        ENVELOPE_MEMBER(PreOrderResponse, "amount", data.amount, Real),
        ENVELOPE_MEMBER(PreOrderResponse, "discount", data.discount, Real),
        ENVELOPE_MEMBER(PreOrderResponse, "coupon", data.coupon, Text),
        ENVELOPE_MEMBER(PreOrderResponse, "coupon_discount", data.coupon_discount, Real),
        ENVELOPE_MEMBER(PreOrderResponse, "fee_amount", data.fee_amount, Real),
        MEMBER(TokenResponse, "msg", msg, Text),
        MEMBER(SendCodeResponse, "msg", msg, Text),
        MEMBER(CheckVerificationCodeResponse, "msg", msg, Text),
        MEMBER(CreateOrderResponse, "msg", msg, Text),
        MEMBER(PreOrderResponse, "msg", msg, Text),
        MEMBER(SiteConfigResponse, "msg", msg, Text),
        MEMBER(OrderCheckoutResponse, "msg", msg, Text),
        MEMBER(PaymentMethodListResponse, "msg", msg, Text),
        MEMBER(AnnouncementListResponse, "msg", msg, Text),
        MEMBER(UserInfo, "id", id, Int64),
        MEMBER(UserInfo, "avatar", avatar, Text),
        MEMBER(UserInfo, "balance", balance, Real),
        MEMBER(UserInfo, "commission", commission, Real),
        MEMBER(UserInfo, "referral_percentage", referral_percentage, Real),
        MEMBER(UserInfo, "only_first_purchase", only_first_purchase, Flag),
        MEMBER(UserInfo, "gift_amount", gift_amount, Real),
        MEMBER(UserInfo, "telegram", telegram, Int32),
        MEMBER(UserInfo, "refer_code", refer_code, Text),
        MEMBER(UserInfo, "referer_id", referer_id, Int32),
        MEMBER(UserInfo, "enable", enable, Flag),
        OPTIONAL_MEMBER(UserInfo, "is_admin", is_admin, OptionalFlag),
        MEMBER(UserInfo, "enable_balance_notify", enable_balance_notify, Flag),
        MEMBER(UserInfo, "enable_login_notify", enable_login_notify, Flag),
        MEMBER(UserInfo, "enable_subscribe_notify", enable_subscribe_notify, Flag),
        MEMBER(UserInfo, "enable_trade_notify", enable_trade_notify, Flag),
        MEMBER(UserInfo, "created_at", created_at, Int64),
        MEMBER(UserInfo, "updated_at", updated_at, Int64),
        OPTIONAL_MEMBER(UserInfo, "deleted_at", deleted_at, OptionalInt64),
        LIST_MEMBER(UserAuthMethod, "auth_type", auth_type, Text),
        LIST_MEMBER(UserAuthMethod, "auth_identifier", auth_identifier, Text),
        LIST_MEMBER(UserAuthMethod, "verified", verified, Flag),
        MEMBER(UserDevice, "id", id, Int32),
        MEMBER(UserDevice, "ip", ip, Text),
        MEMBER(UserDevice, "identifier", identifier, Text),
        MEMBER(UserDevice, "user_agent", user_agent, Text),
        MEMBER(UserDevice, "online", online, Flag),
        MEMBER(UserDevice, "enabled", enabled, Flag),
        MEMBER(UserDevice, "created_at", created_at, Int64),
        MEMBER(UserDevice, "updated_at", updated_at, Int64),
        MEMBER(SiteConfig, "host", host, Text),
        MEMBER(SiteConfig, "site_name", site_name, Text),
        MEMBER(SiteConfig, "site_desc", site_desc, Text),
        MEMBER(SiteConfig, "site_logo", site_logo, Text),
        MEMBER(SiteConfig, "keywords", keywords, Text),
        MEMBER(SiteConfig, "custom_html", custom_html, Text),
        MEMBER(SiteConfig, "custom_data", custom_data, Text),
        Member{QStringLiteral("SiteConfig.currency.currency_unit"), QStringLiteral("currency_unit"), Rule::Text,
               [](const QJsonObject &o) { return QVariant(API::SiteConfig::fromJson(inKey("currency", o)).currency.currency_unit); }},
        Member{QStringLiteral("SiteConfig.currency.currency_symbol"), QStringLiteral("currency_symbol"), Rule::Text,
               [](const QJsonObject &o) { return QVariant(API::SiteConfig::fromJson(inKey("currency", o)).currency.currency_symbol); }},
        ENVELOPE_MEMBER(SiteConfigResponse, "site_name", data.site_name, Text),
        Member{QStringLiteral("SiteAuthConfig.mobile.enable"), QStringLiteral("enable"), Rule::Flag,
               [](const QJsonObject &o) { return QVariant(API::SiteAuthConfig::fromJson(inKey("mobile", o)).mobile.enable); }},
        Member{QStringLiteral("SiteAuthConfig.mobile.enable_whitelist"), QStringLiteral("enable_whitelist"), Rule::Flag,
               [](const QJsonObject &o) { return QVariant(API::SiteAuthConfig::fromJson(inKey("mobile", o)).mobile.enable_whitelist); }},
        Member{QStringLiteral("SiteAuthConfig.email.enable"), QStringLiteral("enable"), Rule::Flag,
               [](const QJsonObject &o) { return QVariant(API::SiteAuthConfig::fromJson(inKey("email", o)).email.enable); }},
        Member{QStringLiteral("SiteAuthConfig.email.enable_verify"), QStringLiteral("enable_verify"), Rule::Flag,
               [](const QJsonObject &o) { return QVariant(API::SiteAuthConfig::fromJson(inKey("email", o)).email.enable_verify); }},
        Member{QStringLiteral("SiteAuthConfig.email.enable_domain_suffix"), QStringLiteral("enable_domain_suffix"), Rule::Flag,
               [](const QJsonObject &o) { return QVariant(API::SiteAuthConfig::fromJson(inKey("email", o)).email.enable_domain_suffix); }},
        Member{QStringLiteral("SiteAuthConfig.email.domain_suffix_list"), QStringLiteral("domain_suffix_list"), Rule::Text,
               [](const QJsonObject &o) { return QVariant(API::SiteAuthConfig::fromJson(inKey("email", o)).email.domain_suffix_list); }},
        MEMBER(Order, "id", id, Int32),
        MEMBER(Order, "user_id", user_id, Int32),
        MEMBER(Order, "order_no", order_no, Text),
        MEMBER(Order, "type", type, Int32),
        MEMBER(Order, "quantity", quantity, Int32),
        MEMBER(Order, "price", price, Real),
        MEMBER(Order, "amount", amount, Real),
        MEMBER(Order, "gift_amount", gift_amount, Real),
        MEMBER(Order, "discount", discount, Real),
        MEMBER(Order, "coupon", coupon, Text),
        MEMBER(Order, "coupon_discount", coupon_discount, Real),
        OPTIONAL_MEMBER(Order, "commission", commission, OptionalReal),
        MEMBER(Order, "method", method, Text),
        MEMBER(Order, "fee_amount", fee_amount, Real),
        MEMBER(Order, "trade_no", trade_no, Text),
        MEMBER(Order, "status", status, Int32),
        MEMBER(Order, "subscribe_id", subscribe_id, Int32),
        MEMBER(Order, "created_at", created_at, Int64),
        MEMBER(Order, "updated_at", updated_at, Int64),
        MEMBER(PaymentMethod, "id", id, Int32),
        MEMBER(PaymentMethod, "name", name, NameOrTranslations),
        MEMBER(PaymentMethod, "platform", platform, Text),
        MEMBER(PaymentMethod, "description", description, Text),
        MEMBER(PaymentMethod, "icon", icon, Text),
        MEMBER(PaymentMethod, "fee_mode", fee_mode, Int32),
        MEMBER(PaymentMethod, "fee_percent", fee_percent, Real),
        MEMBER(PaymentMethod, "fee_amount", fee_amount, Real),
        MEMBER(OrderCheckout, "type", type, Text),
        OPTIONAL_MEMBER(OrderCheckout, "checkout_url", checkout_url, OptionalText),
        OPTIONAL_MEMBER(OrderCheckout, "payurl", payurl, OptionalText),
        OPTIONAL_MEMBER(OrderCheckout, "pay_url", pay_url, OptionalText),
        OPTIONAL_MEMBER(OrderCheckout, "qrcode", qrcode, OptionalText),
        OPTIONAL_MEMBER(OrderCheckout, "urlscheme", urlscheme, OptionalText),
        ENVELOPE_MEMBER(OrderCheckoutResponse, "type", data.type, Text),
        MEMBER(Announcement, "id", id, Int32),
        MEMBER(Announcement, "title", title, Text),
        MEMBER(Announcement, "content", content, Text),
        MEMBER(Announcement, "show", show, Flag),
        MEMBER(Announcement, "pinned", pinned, Flag),
        MEMBER(Announcement, "popup", popup, Flag),
        MEMBER(Announcement, "created_at", created_at, Int64),
        MEMBER(Announcement, "updated_at", updated_at, Int64),
        ENVELOPE_MEMBER(AnnouncementListResponse, "total", data.total, Int32),
    };
}

struct Probe
{
    const char *label;
    const char *json; // nullptr: the key is missing
    QVariant expected; // invalid: an optional member that stays empty
};

QList<Probe> probesFor(Rule rule)
{
    constexpr qint64 beyondDouble = 9007199254740993LL; // 2^53 + 1, not representable as double
    // Past the 64-bit range a number saturates at the end it passed, never wraps.
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    switch (rule) {
    case Rule::Int64:
        return {
            {"missing", nullptr, qint64(0)},
            {"null", "null", qint64(0)},
            {"number", "42", qint64(42)},
            {"negative", "-7", qint64(-7)},
            {"whole double", "7.0", qint64(7)},
            {"above 2^53", "9007199254740993", beyondDouble},
            {"2^63-1", "9223372036854775807", highest},
            {"2^63", "9223372036854775808", highest},
            {"2^64-1", "18446744073709551615", highest},
            {"1e30", "1e30", highest},
            {"-2^63", "-9223372036854775808", lowest},
            {"-1e30", "-1e30", lowest},
            {"fraction", "7.4", qint64(7)},
            {"half fraction", "-7.5", qint64(-8)},
            {"digit string", "\"1073741824\"", qint64(1073741824)},
            {"negative digit string", "\"-42\"", qint64(-42)},
            {"digit string 2^63-1", "\"9223372036854775807\"", highest},
            {"digit string 2^63", "\"9223372036854775808\"", highest},
            {"digit string 2^64-1", "\"18446744073709551615\"", highest},
            {"negative digit string past -2^63", "\"-9223372036854775809\"", lowest},
            {"letters", "\"abc\"", qint64(0)},
            {"fraction string", "\"4.2\"", qint64(0)},
            {"exponent string", "\"1e30\"", qint64(0)},
            {"true", "true", qint64(1)},
            {"false", "false", qint64(0)},
            {"object", "{}", qint64(0)},
            {"array", "[1]", qint64(0)},
        };
    case Rule::Int32:
        return {
            {"missing", nullptr, 0},
            {"null", "null", 0},
            {"number", "42", 42},
            {"whole double", "7.0", 7},
            {"lowest", "-2147483648", std::numeric_limits<int>::min()},
            {"highest", "2147483647", std::numeric_limits<int>::max()},
            {"2^31", "2147483648", 0},
            {"3000000000", "3000000000", 0},
            {"fraction", "7.5", 0},
            {"digit string", "\"42\"", 0},
            {"true", "true", 0},
            {"object", "{}", 0},
        };
    case Rule::Real:
        return {
            {"missing", nullptr, 0.0},
            {"null", "null", 0.0},
            {"whole", "1999", 1999.0},
            {"fraction", "12.5", 12.5},
            {"negative", "-3.25", -3.25},
            {"digit string", "\"1999\"", 0.0},
            {"true", "true", 0.0},
            {"array", "[5]", 0.0},
        };
    case Rule::Text:
        return {
            {"missing", nullptr, QString()},
            {"null", "null", QString()},
            {"string", "\"Ab c\"", QStringLiteral("Ab c")},
            {"han", "\"免费\"", QStringLiteral("免费")},
            {"empty", "\"\"", QString()},
            {"number", "5", QString()},
            {"true", "true", QString()},
            {"object", "{\"a\":1}", QString()},
            {"array", "[\"a\"]", QString()},
        };
    case Rule::NameOrTranslations:
        return {
            {"missing", nullptr, QString()},
            {"null", "null", QString()},
            {"string", "\"Alipay\"", QStringLiteral("Alipay")},
            {"number", "5", QString()},
            {"translations", "{ \"zh-CN\" : \"支付宝\", \"en\" : \"Alipay\" }",
             QStringLiteral("{\"en\":\"Alipay\",\"zh-CN\":\"支付宝\"}")},
            {"array", "[\"a\"]", QString()},
        };
    case Rule::Flag:
        return {
            {"missing", nullptr, false},
            {"null", "null", false},
            {"true", "true", true},
            {"false", "false", false},
            {"one", "1", false},
            {"text true", "\"true\"", false},
            {"object", "{}", false},
        };
    case Rule::OptionalText:
        return {
            {"missing", nullptr, QVariant()},
            {"null", "null", QVariant()},
            {"string", "\"https://pay.example/x\"", QStringLiteral("https://pay.example/x")},
            {"empty string", "\"\"", QString(QLatin1String(""))},
            {"number", "5", QString(QLatin1String(""))},
            {"object", "{}", QString(QLatin1String(""))},
        };
    case Rule::OptionalFlag:
        return {
            {"missing", nullptr, QVariant()},
            {"null", "null", QVariant()},
            {"false", "false", false},
            {"true", "true", true},
            {"text true", "\"true\"", false},
            {"one", "1", false},
        };
    case Rule::OptionalInt64:
        return {
            {"missing", nullptr, QVariant()},
            {"null", "null", QVariant()},
            {"zero", "0", qint64(0)},
            {"milliseconds", "1700000000000", qint64(1700000000000)},
            {"digit string", "\"1700000000\"", qint64(1700000000)},
            {"2^64-1", "18446744073709551615", highest},
            {"letters", "\"abc\"", qint64(0)},
        };
    case Rule::OptionalReal:
        return {
            {"missing", nullptr, QVariant()},
            {"null", "null", QVariant()},
            {"zero", "0", 0.0},
            {"fraction", "12.5", 12.5},
            {"digit string", "\"5\"", 0.0},
        };
    }
    return {};
}

QJsonObject objectWith(const QString &key, const char *json)
{
    if (!json)
        return QJsonObject{{QStringLiteral("unrelated"), 1}};
    const QByteArray document = "{\"" + key.toUtf8() + "\":" + QByteArray(json) + "}";
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(document, &error).object();
    Q_ASSERT(error.error == QJsonParseError::NoError);
    return object;
}

} // namespace

class TestApiReaders : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    // Every scalar member of every record, probed with the values its type's rule
    // tells apart: a member read by the wrong rule or from a misspelt key fails here.
    void memberRules_data()
    {
        QTest::addColumn<int>("memberIndex");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QVariant>("expected");
        const QList<Member> all = members();
        for (int i = 0; i < all.size(); ++i) {
            for (const Probe &probe : probesFor(all.at(i).rule)) {
                QTest::addRow("%s %s", qPrintable(all.at(i).name), probe.label)
                    << i << all.at(i).key << QByteArray(probe.json) << (probe.json == nullptr) << probe.expected;
            }
        }
    }
    void memberRules()
    {
        QFETCH(int, memberIndex);
        QFETCH(QString, key);
        QFETCH(QByteArray, json);
        QFETCH(bool, missing);
        QFETCH(QVariant, expected);
        const Member member = members().at(memberIndex);
        const QVariant actual = member.read(objectWith(key, missing ? nullptr : json.constData()));
        QCOMPARE(actual.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(actual.metaType(), expected.metaType());
            QCOMPARE(actual, expected);
        }
    }

    void keysAreMatchedExactly()
    {
        const auto item = API::UserSubscribeItem::fromJson(
            QJsonObject{{QStringLiteral("Token"), QStringLiteral("x")}, {QStringLiteral("ID"), 5}});
        QCOMPARE(item.token, QString());
        QCOMPARE(item.id, 0);
        const auto response = API::TokenResponse::fromJson(
            QJsonObject{{QStringLiteral("Msg"), QStringLiteral("success")},
                        {QStringLiteral("Data"), QJsonObject{{QStringLiteral("token"), QStringLiteral("t")}}}});
        QCOMPARE(response, API::TokenResponse());
    }

    void envelopeWithoutUsableData_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("no data") << QByteArray(R"({"code":200,"msg":"success"})");
        QTest::newRow("null") << QByteArray(R"({"code":200,"msg":"success","data":null})");
        QTest::newRow("number") << QByteArray(R"({"code":200,"msg":"success","data":5})");
        QTest::newRow("array") << QByteArray(R"({"code":200,"msg":"success","data":[{"token":"t","status":true}]})");
        QTest::newRow("string") << QByteArray("{\"code\":200,\"msg\":\"success\",\"data\":\"token\"}");
    }
    void envelopeWithoutUsableData()
    {
        QFETCH(QByteArray, reply);
        const QJsonObject object = QJsonDocument::fromJson(reply).object();
        const QString success = QStringLiteral("success");

        const auto token = API::TokenResponse::fromJson(object);
        QCOMPARE(token.msg, success);
        QCOMPARE(token.data, API::TokenResponse::Data());
        const auto sendCode = API::SendCodeResponse::fromJson(object);
        QCOMPARE(sendCode.msg, success);
        QCOMPARE(sendCode.data, API::SendCodeResponse::Data());
        QCOMPARE(API::CheckVerificationCodeResponse::fromJson(object).data.status, false);
        QCOMPARE(API::CreateOrderResponse::fromJson(object).data, API::CreateOrderResponse::Data());
        QCOMPARE(API::PreOrderResponse::fromJson(object).data, API::PreOrderResponse::Data());
        const auto site = API::SiteConfigResponse::fromJson(object);
        QCOMPARE(site.msg, success);
        QCOMPARE(site.data, API::SiteConfig());
        QCOMPARE(API::OrderCheckoutResponse::fromJson(object).data, API::OrderCheckout());
        QCOMPARE(API::PaymentMethodListResponse::fromJson(object).data.list.size(), std::size_t(0));
        const auto announcements = API::AnnouncementListResponse::fromJson(object);
        QCOMPARE(announcements.msg, success);
        QCOMPARE(announcements.data, API::AnnouncementListResponse::Data());
    }

    void notAnObjectReadsAsDefaults()
    {
        // A body that is not a JSON object reaches the readers as an empty object.
        const QJsonObject object = QJsonDocument::fromJson("[1,2,3]").object();
        QCOMPARE(API::TokenResponse::fromJson(object), API::TokenResponse());
        QCOMPARE(API::UserInfo::fromJson(object), API::UserInfo());
        QCOMPARE(API::UserSubscribeItem::fromJson(object), API::UserSubscribeItem());
        QCOMPARE(API::UserSubscribeItem().subscribe_id_string, QStringLiteral("0"));
    }

    void recordListsKeepEveryElement_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("count");
        QTest::newRow("missing") << QByteArray() << 0;
        QTest::newRow("null") << QByteArray("null") << 0;
        QTest::newRow("object") << QByteArray(R"({"id":1})") << 0;
        QTest::newRow("string") << QByteArray("\"[1]\"") << 0;
        QTest::newRow("empty") << QByteArray("[]") << 0;
        QTest::newRow("object, number, null") << QByteArray(R"([{"id":9,"title":"t","name":"n"},5,null])") << 3;
        QTest::newRow("strings and arrays") << QByteArray(R"(["x",[],{"id":9,"title":"t","name":"n"}])") << 3;
    }
    void recordListsKeepEveryElement()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, count);
        const QByteArray data = list.isEmpty() ? QByteArray("{}")
                                               : "{\"list\":" + list + ",\"announcements\":" + list + "}";
        const QJsonObject reply = QJsonDocument::fromJson(R"({"msg":"success","data":)" + data + "}").object();

        const auto announcements = API::AnnouncementListResponse::fromJson(reply).data.announcements;
        const auto methods = API::PaymentMethodListResponse::fromJson(reply).data.list;
        QCOMPARE(int(announcements.size()), count);
        QCOMPARE(int(methods.size()), count);
        for (int i = 0; i < count; ++i) {
            const QJsonValue element = reply[QLatin1String("data")][QLatin1String("list")][i];
            if (element.isObject()) {
                QCOMPARE(announcements.at(i).id, 9);
                QCOMPARE(methods.at(i).name, QStringLiteral("n"));
            } else {
                QCOMPARE(announcements.at(i), API::Announcement());
                QCOMPARE(methods.at(i), API::PaymentMethod());
            }
        }
    }

    void stringLists_data()
    {
        QTest::addColumn<QByteArray>("array");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("mixed") << QByteArray(R"(["a",5,null,"b"])")
                               << QStringList{QStringLiteral("a"), QString(), QString(), QStringLiteral("b")};
        QTest::newRow("nested") << QByteArray(R"([["a"],{"b":1},true])") << QStringList{QString(), QString(), QString()};
        QTest::newRow("empty") << QByteArray("[]") << QStringList();
    }
    void stringLists()
    {
        QFETCH(QByteArray, array);
        QFETCH(QStringList, expected);
        const QJsonArray values = QJsonDocument::fromJson(array).array();
        QCOMPARE(API::stringListFromJson(values), expected);
        // The same rule serves every list of texts.
        QCOMPARE(API::UserInfo::fromJson(QJsonObject{{QStringLiteral("rules"), values}}).rules, expected);
        const QJsonObject mobile{{QStringLiteral("whitelist"), values}};
        QCOMPARE(API::SiteAuthConfig::fromJson(QJsonObject{{QStringLiteral("mobile"), mobile}}).mobile.whitelist, expected);
        QCOMPARE(API::SubscribeItem::fromJson(QJsonObject{{QStringLiteral("node_tags"), values}}).node_tags, expected);
        QCOMPARE(API::SubscribeNode::fromJson(QJsonObject{{QStringLiteral("tags"), values}}).tags, expected);
    }

    void textListsThatAreNotArrays()
    {
        const QJsonObject user{{QStringLiteral("rules"), QStringLiteral("a,b")}};
        QVERIFY(API::UserInfo::fromJson(user).rules.isEmpty());
        const QJsonObject email{{QStringLiteral("domain_suffix_list"), QJsonArray{QStringLiteral("a.com")}}};
        QCOMPARE(API::SiteAuthConfig::fromJson(QJsonObject{{QStringLiteral("email"), email}}).email.domain_suffix_list,
                 QString());
    }

    void isExactInteger_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("exact");
        QTest::newRow("zero") << QByteArray("0") << true;
        QTest::newRow("whole double") << QByteArray("3.0") << true;
        QTest::newRow("negative") << QByteArray("-17") << true;
        QTest::newRow("int64 lowest") << QByteArray("-9223372036854775808") << true;
        QTest::newRow("int64 highest") << QByteArray("9223372036854775807") << true;
        QTest::newRow("above 2^53") << QByteArray("9007199254740993") << true;
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << false;
        QTest::newRow("fraction") << QByteArray("2.5") << false;
        QTest::newRow("1e20") << QByteArray("1e20") << false;
        QTest::newRow("digit string") << QByteArray("\"12\"") << false;
        QTest::newRow("true") << QByteArray("true") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("array") << QByteArray("[1]") << false;
        QTest::newRow("object") << QByteArray("{}") << false;
    }
    void isExactInteger()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, exact);
        const QJsonValue value = QJsonDocument::fromJson("[" + json + "]").array().at(0);
        QCOMPARE(API::isExactInteger(value), exact);
        QVERIFY(!API::isExactInteger(QJsonValue(QJsonValue::Undefined)));
    }
};

QTEST_GUILESS_MAIN(TestApiReaders)
#include "tst_api_readers.moc"
