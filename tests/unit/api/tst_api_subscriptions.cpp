/*
 * Checks how subscription records are read from JSON, how plan tier, SVIP and active state are
 * derived from them, and which list replies pass validation. Reading is lenient and puts defaults
 * where a value doesn't fit, whereas isValidUserSubscribeListResponse() looks at the raw reply and
 * refuses it as a whole. fixtureReply() joins the two in the order they depend on: validate first,
 * then read. The current time is passed in as milliseconds, so no result depends on the clock.
 */
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

#include "api/userSubscribeItem.h"
#include "testProfile.h"

// Lets the enum serve as a test data column, which addColumn() and QFETCH handle through the
// meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(API::SubscribeTier)

namespace {

// Stops the run on malformed JSON. A valid text with an array at its root would pass as an empty
// object, so literals given to it need an object at the root.
QJsonObject parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return document.object();
}

// Goes through fromJson() instead of setting fields, so the item is built the way a reply builds
// it. With the defaults there is no expiry, the status is accepted and no try-out flag is set,
// which leaves the outcome to planName; despite the helper's name, callers also pass free and
// trial plans.
API::UserSubscribeItem paidItem(const QString &planName, qint64 expireTime = 0, int status = 1)
{
    return API::UserSubscribeItem::fromJson(QJsonObject{
        {QStringLiteral("id"), 11},
        {QStringLiteral("subscribe_id"), 3},
        {QStringLiteral("status"), status},
        {QStringLiteral("expire_time"), expireTime},
        {QStringLiteral("subscribe"), QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("name"), planName}}},
    });
}

// A valid list element; the rows below change one key of it.
QJsonObject validElement()
{
    // Several values sit on the edge of what passes: order_id 0, subscribe_id at the 32-bit
    // maximum 2147483647, and an empty plan name.
    return parse(R"({"id": 7, "order_id": 0, "subscribe_id": 2147483647, "expire_time": 1767225600,
                     "status": 1, "subscribe": {"name": ""}, "token": "t"})");
}

QJsonObject replyWith(const QJsonArray &list)
{
    return QJsonObject{{QStringLiteral("msg"), QStringLiteral("success")},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("list"), list}}}};
}

// With QUMO_SOURCE_DIR unset the path starts at "/tests/fixtures/api/", so the mistake shows up
// when the file is opened, not here.
QString fixturePath(const char *name)
{
    return QString::fromLocal8Bit(qgetenv("QUMO_SOURCE_DIR")) + QStringLiteral("/tests/fixtures/api/")
           + QLatin1String(name);
}

} // namespace

class TestApiSubscriptions : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    // The rows fix the order of the decision: the try-out flag first, then free words, then trial
    // words, and Vip when nothing matches. Words match anywhere in the name and regardless of
    // case, which is why "Freedom" counts as free.
    void tier_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("tryOut");
        QTest::addColumn<API::SubscribeTier>("tier");
        using T = API::SubscribeTier;
        QTest::newRow("free trial: free words first") << QStringLiteral("Free Trial") << false << T::Free;
        QTest::newRow("freedom") << QStringLiteral("Freedom") << false << T::Free;
        QTest::newRow("FREE") << QStringLiteral("FREE") << false << T::Free;
        QTest::newRow("simplified free") << QStringLiteral("新人免费套餐") << false << T::Free;
        QTest::newRow("traditional free") << QStringLiteral("免費") << false << T::Free;
        QTest::newRow("gift pack") << QStringLiteral("Gift Pack") << false << T::VipTrial;
        QTest::newRow("7-day TRIAL") << QStringLiteral("7-day TRIAL") << false << T::VipTrial;
        QTest::newRow("simplified trial") << QStringLiteral("三天试用") << false << T::VipTrial;
        QTest::newRow("traditional trial") << QStringLiteral("試用") << false << T::VipTrial;
        QTest::newRow("registration among han") << QStringLiteral("新用户注册礼包") << false << T::VipTrial;
        QTest::newRow("traditional registration") << QStringLiteral("註冊") << false << T::VipTrial;
        QTest::newRow("premium") << QStringLiteral("Premium") << false << T::Vip;
        // SVIP has no tier of its own; isSvip() makes that distinction.
        QTest::newRow("SVIP") << QStringLiteral("SVIP") << false << T::Vip;
        // An empty or blank name also ends at Vip, so that tier is the fallback and doesn't show
        // that a paid plan was recognised.
        QTest::newRow("empty") << QString() << false << T::Vip;
        QTest::newRow("blanks") << QStringLiteral("   ") << false << T::Vip;
        // The flag outranks the name both ways: "Premium" drops from Vip to VipTrial, and "Free"
        // becomes VipTrial instead of Free.
        QTest::newRow("try-out premium") << QStringLiteral("Premium") << true << T::VipTrial;
        QTest::newRow("try-out free") << QStringLiteral("Free") << true << T::VipTrial;
    }
    void tier()
    {
        QFETCH(QString, name);
        QFETCH(bool, tryOut);
        QFETCH(API::SubscribeTier, tier);
        // No id, status or expiry is given, so the tier has to come from the flag and the plan
        // name.
        QJsonObject object{{QStringLiteral("is_try_out"), tryOut},
                           {QStringLiteral("subscribe"), QJsonObject{{QStringLiteral("name"), name}}}};
        QCOMPARE(API::UserSubscribeItem::fromJson(object).tier(), tier);
    }

    // Without a plan object the name is empty, so the fallback applies.
    void tierWithoutPlanIsVip()
    {
        QCOMPARE(API::UserSubscribeItem::fromJson(QJsonObject()).tier(), API::SubscribeTier::Vip);
        // Pins the numeric values, so inserting or reordering enumerators fails here.
        QCOMPARE(int(API::SubscribeTier::Free), 1);
        QCOMPARE(int(API::SubscribeTier::VipTrial), 2);
        QCOMPARE(int(API::SubscribeTier::Vip), 3);
    }

    // Everything but the flag speaks for an active SVIP: a plan id, status 1, no expiry and the
    // name. Both answers must still be false because the tier becomes VipTrial.
    void tryOutIsNeverActiveVipOrSvip()
    {
        QJsonObject object{{QStringLiteral("subscribe_id"), 3},
                           {QStringLiteral("status"), 1},
                           {QStringLiteral("is_try_out"), true},
                           {QStringLiteral("subscribe"), QJsonObject{{QStringLiteral("name"), QStringLiteral("SVIP")}}}};
        const auto item = API::UserSubscribeItem::fromJson(object);
        QCOMPARE(item.tier(), API::SubscribeTier::VipTrial);
        QVERIFY(!item.isActiveVip(0));
        QVERIFY(!item.isSvip());
    }

    // expireTime may be in seconds or milliseconds and its size decides which: up to
    // 99,999,999,999 it is taken as seconds, from 100,000,000,000 as milliseconds. nowMs is in
    // milliseconds throughout.
    void isActiveVip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("expireTime");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<bool>("active");
        const QString paid = QStringLiteral("Premium");
        const qint64 secs = 1767225600; // an expiry in seconds
        // 1767225600 s is 1767225600000 ms. One millisecond earlier the plan is active; at the
        // instant itself it has already ended, so the comparison is strict.
        QTest::newRow("seconds, before") << paid << secs << 1 << secs * 1000 - 1 << true;
        QTest::newRow("seconds, at the instant") << paid << secs << 1 << secs * 1000 << false;
        QTest::newRow("seconds, after") << paid << secs << 1 << secs * 1000 + 1 << false;
        // Scaled by 1000 this expiry is 99,999,999,999,000 ms, just after now. Taken as
        // milliseconds it would lie far in the past and the row would fail.
        QTest::newRow("largest seconds value") << paid << qint64(99'999'999'999) << 1 << qint64(99'999'999'999) * 1000 - 1
                                               << true;
        QTest::newRow("largest seconds value, after") << paid << qint64(99'999'999'999) << 1
                                                      << qint64(99'999'999'999) * 1000 << false;
        QTest::newRow("first milliseconds value") << paid << qint64(100'000'000'000) << 1 << qint64(99'999'999'999)
                                                  << true;
        // This row separates the units: as milliseconds the expiry is reached exactly now, while
        // as seconds the plan would still have a long time to run.
        QTest::newRow("first milliseconds value, reached") << paid << qint64(100'000'000'000) << 1
                                                           << qint64(100'000'000'000) << false;
        QTest::newRow("milliseconds, before") << paid << secs * 1000 << 1 << secs * 1000 - 1 << true;
        // Zero and negative expiries mean that the plan doesn't end, even with now set far ahead.
        // These two rows also show that status 0 and 3 are accepted.
        QTest::newRow("no expiry") << paid << qint64(0) << 0 << qint64(4'000'000'000'000) << true;
        QTest::newRow("negative expiry") << paid << qint64(-1) << 3 << qint64(4'000'000'000'000) << true;
        // Without an expiry and with now at 0, the status decides the next four rows: 2 and 3
        // pass, 4 and -1 don't. Together with the rows above, the accepted range is 0 to 3.
        QTest::newRow("status 2") << paid << qint64(0) << 2 << qint64(0) << true;
        QTest::newRow("status 3") << paid << qint64(0) << 3 << qint64(0) << true;
        QTest::newRow("status 4") << paid << qint64(0) << 4 << qint64(0) << false;
        QTest::newRow("status -1") << paid << qint64(0) << -1 << qint64(0) << false;
        // Status and expiry would pass here; the tier, Free or VipTrial, makes the plan inactive.
        QTest::newRow("free plan") << QStringLiteral("Free") << qint64(0) << 1 << qint64(0) << false;
        QTest::newRow("trial plan") << QStringLiteral("Trial") << qint64(0) << 1 << qint64(0) << false;
    }
    void isActiveVip()
    {
        QFETCH(QString, name);
        QFETCH(qint64, expireTime);
        QFETCH(int, status);
        QFETCH(qint64, nowMs);
        QFETCH(bool, active);
        QCOMPARE(paidItem(name, expireTime, status).isActiveVip(nowMs), active);
    }

    // Changes the field after reading, which shows that isActiveVip() looks at subscribe_id when
    // called and doesn't keep an earlier answer.
    void isActiveVipNeedsPlanId()
    {
        API::UserSubscribeItem item = paidItem(QStringLiteral("Premium"));
        QVERIFY(item.isActiveVip(0));
        item.subscribe_id = 0;
        QVERIFY(!item.isActiveVip(0));
        // A plan id beyond 32 bits reads as 0 as well.
        const auto wide = API::UserSubscribeItem::fromJson(parse(R"({"subscribe_id": 3000000000, "status": 1})"));
        // The missing name falls back to Vip, status 1 passes and there is no expiry, so the id
        // that reads as 0 is what makes this false.
        QVERIFY(!wide.isActiveVip(0));
    }

    // After outer blanks are trimmed, the name must begin with "svip" in any case, and what
    // follows must end the word: nothing, a space, punctuation or a Han character. The tier must
    // be Vip as well.
    void isSvip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("svip");
        QTest::newRow("SVIP") << QStringLiteral("SVIP") << true;
        QTest::newRow("svip plus") << QStringLiteral("svip plus") << true;
        QTest::newRow("Svip-Year") << QStringLiteral("Svip-Year") << true;
        QTest::newRow("parenthesis") << QStringLiteral("SVIP(年付)") << true;
        QTest::newRow("han right after") << QStringLiteral("SVIP年卡") << true;
        QTest::newRow("full stop") << QStringLiteral("SVIP.") << true;
        QTest::newRow("low line") << QStringLiteral("SVIP_2") << true;
        QTest::newRow("no-break space") << QStringLiteral("SVIP\u00A0Max") << true;
        QTest::newRow("blanks around") << QStringLiteral("  SVIP  ") << true;
        QTest::newRow("tab around") << QStringLiteral("\tsViP\n") << true;
        // A following Latin letter or digit continues the word, so these are different names and
        // not SVIP with a suffix.
        QTest::newRow("svipx") << QStringLiteral("svipx") << false;
        QTest::newRow("SVIP2") << QStringLiteral("SVIP2") << false;
        // Unicode classes '+', '$', '~' and '^' as symbols, not punctuation, so they don't end the
        // word the way '-', '(', '.' and '_' do above.
        QTest::newRow("plus sign") << QStringLiteral("SVIP+") << false;
        QTest::newRow("dollar sign") << QStringLiteral("SVIP$") << false;
        QTest::newRow("tilde") << QStringLiteral("SVIP~") << false;
        QTest::newRow("circumflex") << QStringLiteral("SVIP^") << false;
        // U+20000 is a Han character too, but QString holds it as two surrogate units. It is not
        // accepted, unlike the single-unit character in "SVIP年卡".
        QTest::newRow("outside the BMP") << (QStringLiteral("SVIP") + QString::fromUcs4(U"\U00020000")) << false;
        QTest::newRow("VIP") << QStringLiteral("VIP") << false;
        QTest::newRow("prefix elsewhere") << QStringLiteral("My SVIP") << false;
        // These two pass the word test and fail on the tier, since "Trial" and "Free" in the name
        // give VipTrial and Free.
        QTest::newRow("SVIP Trial") << QStringLiteral("SVIP Trial") << false;
        QTest::newRow("SVIP Free") << QStringLiteral("SVIP Free") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void isSvip()
    {
        QFETCH(QString, name);
        QFETCH(bool, svip);
        QCOMPARE(paidItem(name).isSvip(), svip);
    }

    // One JSON key fills two fields. subscribe_id takes a JSON number that fits 32 bits and is
    // otherwise 0, while subscribe_id_string keeps the digits, so 3000000000 and "42" are still
    // available as text.
    void readingSubscriptions()
    {
        const auto digits = API::UserSubscribeItem::fromJson(parse(R"({"subscribe_id": "42"})"));
        QCOMPARE(digits.subscribe_id, 0);
        QCOMPARE(digits.subscribe_id_string, QStringLiteral("42"));
        const auto wide = API::UserSubscribeItem::fromJson(parse(R"({"subscribe_id": 3000000000})"));
        QCOMPARE(wide.subscribe_id, 0);
        QCOMPARE(wide.subscribe_id_string, QStringLiteral("3000000000"));
        const auto plain = API::UserSubscribeItem::fromJson(parse(R"({"subscribe_id": 5})"));
        QCOMPARE(plain.subscribe_id, 5);
        QCOMPARE(plain.subscribe_id_string, QStringLiteral("5"));
        const auto missing = API::UserSubscribeItem::fromJson(QJsonObject());
        // A missing id gives the text "0", not an empty string, so isEmpty() can't be used to
        // detect it.
        QCOMPARE(missing.subscribe_id_string, QStringLiteral("0"));

        // Three rules in one object: a digit string is accepted for the 64-bit expire_time, a
        // number too large for the 32-bit user_id gives 0, and the number 1 is not a boolean.
        const auto other = API::UserSubscribeItem::fromJson(
            parse(R"({"expire_time": "1767225600", "user_id": 3000000000, "is_try_out": 1})"));
        QCOMPARE(other.expire_time, qint64(1767225600));
        QCOMPARE(other.user_id, 0);
        QCOMPARE(other.is_try_out, false);
    }

    // An invalid QVariant means that the optional should be unset, which keeps "absent" apart from
    // false and 0 in the expected values.
    void embeddedPlanPresence_data()
    {
        QTest::addColumn<QByteArray>("plan");
        QTest::addColumn<QVariant>("sell");
        QTest::addColumn<QVariant>("updatedAt");
        QTest::newRow("missing") << QByteArray("{}") << QVariant() << QVariant();
        QTest::newRow("null") << QByteArray(R"({"sell": null, "updated_at": null})") << QVariant() << QVariant();
        QTest::newRow("false and zero") << QByteArray(R"({"sell": false, "updated_at": 0})") << QVariant(false)
                                        << QVariant(qint64(0));
        QTest::newRow("true and seconds") << QByteArray(R"({"sell": true, "updated_at": 1767225600})") << QVariant(true)
                                          << QVariant(qint64(1767225600));
        // 12.0 has no fractional part and counts as the integer 12, whereas 12.5 below is treated
        // as absent and is not rounded.
        QTest::newRow("whole double") << QByteArray(R"({"updated_at": 12.0})") << QVariant() << QVariant(qint64(12));
        // A negative updated_at is dropped although it is an integer, and a sell of 1 is dropped
        // because it isn't a boolean.
        QTest::newRow("negative") << QByteArray(R"({"sell": 1, "updated_at": -1})") << QVariant() << QVariant();
        QTest::newRow("fraction") << QByteArray(R"({"sell": "true", "updated_at": 12.5})") << QVariant() << QVariant();
        // updated_at refuses a digit string, although expire_time on the item accepts one.
        QTest::newRow("digit string") << QByteArray(R"({"updated_at": "1767225600"})") << QVariant() << QVariant();
        // 1e20 is above the 64-bit maximum of about 9.22e18, so it leaves the field unset instead
        // of being clamped.
        QTest::newRow("beyond 64 bits") << QByteArray(R"({"updated_at": 1e20})") << QVariant() << QVariant();
    }
    void embeddedPlanPresence()
    {
        QFETCH(QByteArray, plan);
        QFETCH(QVariant, sell);
        QFETCH(QVariant, updatedAt);
        const auto read = API::UserSubscribePlan::fromJson(parse(plan));
        // Presence is compared first because QCOMPARE returns on failure; the dereference below is
        // then reached with a value in the optional.
        QCOMPARE(read.sell.has_value(), sell.isValid());
        if (sell.isValid())
            QCOMPARE(*read.sell, sell.toBool());
        QCOMPARE(read.updated_at.has_value(), updatedAt.isValid());
        if (updatedAt.isValid())
            QCOMPARE(*read.updated_at, updatedAt.toLongLong());
    }

    // Shows that valid depends on the keys supplied: the full object sets it, and taking away
    // discount alone clears it. An item read without any plan carries a plan that is not valid.
    void embeddedPlanValidity()
    {
        const QByteArray complete = R"({"id": 3, "name": "Premium", "unit_price": 1999, "unit_time": "Month",
                                        "show": true, "sell": true, "discount": [{"quantity": 3, "discount": 90}],
                                        "replacement": "500"})";
        const auto plan = API::UserSubscribePlan::fromJson(parse(complete));
        QVERIFY(plan.valid);
        QCOMPARE(plan.replacement, qint64(500)); // 64-bit here, unlike the catalogue's plan
        QCOMPARE(plan.discount.size(), std::size_t(1));
        QCOMPARE(plan.discount.at(0).quantity, 3);
        QCOMPARE(plan.discount.at(0).discount, 90.0);

        QJsonObject incomplete = parse(complete);
        incomplete.remove(QStringLiteral("discount"));
        QVERIFY(!API::UserSubscribePlan::fromJson(incomplete).valid);
        QVERIFY(!API::UserSubscribeItem::fromJson(QJsonObject()).subscribe.valid);
    }

    // Elements of the wrong type keep their place at each level: 5 becomes a default item, 1 a
    // default node and 3 an empty tag. Indexes in the result therefore match those in the reply.
    void listKeepsNonObjects()
    {
        const auto items = API::UserSubscribeItem::listFromJson(parse(R"({"l": [5, {"id": 9, "nodes": [1,
                                                                   {"id": 2, "tags": ["hk", 3]}]}]})")
                                                                     [QLatin1String("l")].toArray());
        QCOMPARE(items.size(), std::size_t(2));
        QCOMPARE(items.at(0), API::UserSubscribeItem());
        QVERIFY(!items.at(0).subscribe.valid);
        QCOMPARE(items.at(1).id, qint64(9));
        QCOMPARE(items.at(1).nodes.size(), std::size_t(2));
        QCOMPARE(items.at(1).nodes.at(0), API::SubscribeNode());
        QCOMPARE(items.at(1).nodes.at(1).id, 2);
        QCOMPARE(items.at(1).nodes.at(1).tags, (QStringList{QStringLiteral("hk"), QString()}));
    }

    // Each row replaces or removes one key of validElement(). The rows outline the limits:
    // subscribe_id from 1 to 2^31-1, id from 1 to below 2^63, order_id from 0, status any signed
    // 32-bit integer, and expire_time an integer of either sign.
    void validList_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value"); // empty: the key is removed
        QTest::addColumn<bool>("valid");
        QTest::newRow("as given") << QString() << QByteArray() << true;
        QTest::newRow("subscribe_id 0") << QStringLiteral("subscribe_id") << QByteArray("0") << false;
        QTest::newRow("subscribe_id 2^31") << QStringLiteral("subscribe_id") << QByteArray("2147483648") << false;
        QTest::newRow("subscribe_id 1") << QStringLiteral("subscribe_id") << QByteArray("1") << true;
        QTest::newRow("subscribe_id digits") << QStringLiteral("subscribe_id") << QByteArray("\"3\"") << false;
        QTest::newRow("subscribe_id missing") << QStringLiteral("subscribe_id") << QByteArray() << false;
        QTest::newRow("order_id -1") << QStringLiteral("order_id") << QByteArray("-1") << false;
        // 2^53+1 can't be held exactly by a double; the value passes anyway, so the check doesn't
        // stop at the range where doubles are exact.
        QTest::newRow("order_id above 2^53") << QStringLiteral("order_id") << QByteArray("9007199254740993") << true;
        QTest::newRow("order_id null") << QStringLiteral("order_id") << QByteArray("null") << false;
        QTest::newRow("id 0") << QStringLiteral("id") << QByteArray("0") << false;
        QTest::newRow("id 1") << QStringLiteral("id") << QByteArray("1") << true;
        QTest::newRow("id fraction") << QStringLiteral("id") << QByteArray("1.5") << false;
        // One more than the largest signed 64-bit value, so it can't be read as an integer id.
        QTest::newRow("id 2^63") << QStringLiteral("id") << QByteArray("9223372036854775808") << false;
        QTest::newRow("expire_time fraction") << QStringLiteral("expire_time") << QByteArray("1767225600.5") << false;
        QTest::newRow("expire_time -1") << QStringLiteral("expire_time") << QByteArray("-1") << true;
        QTest::newRow("expire_time 0") << QStringLiteral("expire_time") << QByteArray("0") << true;
        QTest::newRow("expire_time milliseconds") << QStringLiteral("expire_time") << QByteArray("1767225600000") << true;
        // Validation is stricter than reading here: fromJson() would accept this digit string, but
        // the validator refuses it.
        QTest::newRow("expire_time digits") << QStringLiteral("expire_time") << QByteArray("\"1767225600\"") << false;
        QTest::newRow("expire_time missing") << QStringLiteral("expire_time") << QByteArray() << false;
        QTest::newRow("status string") << QStringLiteral("status") << QByteArray("\"1\"") << false;
        QTest::newRow("status -2^31") << QStringLiteral("status") << QByteArray("-2147483648") << true;
        QTest::newRow("status 2^31") << QStringLiteral("status") << QByteArray("2147483648") << false;
        QTest::newRow("status -2^31-1") << QStringLiteral("status") << QByteArray("-2147483649") << false;
        // The plan needs a name that is a string. It may be empty, as it is in validElement(), but
        // not absent, a number or null.
        QTest::newRow("subscribe without name") << QStringLiteral("subscribe") << QByteArray("{\"id\":1}") << false;
        QTest::newRow("subscribe name number") << QStringLiteral("subscribe") << QByteArray("{\"name\":5}") << false;
        QTest::newRow("subscribe name null") << QStringLiteral("subscribe") << QByteArray("{\"name\":null}") << false;
        QTest::newRow("subscribe array") << QStringLiteral("subscribe") << QByteArray("[{\"name\":\"x\"}]") << false;
        QTest::newRow("subscribe missing") << QStringLiteral("subscribe") << QByteArray() << false;
        // Keys outside the checked set may hold any type; an array in token doesn't spoil the
        // reply.
        QTest::newRow("other keys unchecked") << QStringLiteral("token") << QByteArray("[1,2]") << true;
    }
    void validList()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(bool, valid);
        QJsonObject element = validElement();
        if (!key.isEmpty()) {
            // The value is wrapped in an array because QJsonDocument expects an array or object at
            // the root: "-1" is parsed as "[-1]" and its first element taken. Parse errors go
            // unreported, and inserting the undefined value that results removes the key, so a
            // typo in a row behaves like a missing key.
            if (value.isEmpty())
                element.remove(key);
            else
                element.insert(key, QJsonDocument::fromJson("[" + value + "]").array().at(0));
        }
        QCOMPARE(API::isValidUserSubscribeListResponse(replyWith(QJsonArray{element})), valid);
        // One bad element spoils the whole reply, wherever it stands.
        QCOMPARE(API::isValidUserSubscribeListResponse(replyWith(QJsonArray{validElement(), element, validElement()})),
                 valid);
    }

    // Tests the layers around the elements: data must be an object and list an array inside it. An
    // empty list is a valid reply, while an element that isn't an object, or has none of the
    // required keys, is not.
    void validListShape_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty list") << QByteArray(R"({"data": {"list": []}})") << true;
        // msg is ignored even when it has the wrong type, so a caller who needs it has to check it
        // separately.
        QTest::newRow("msg not examined") << QByteArray(R"({"msg": 5, "data": {"list": []}})") << true;
        QTest::newRow("no data") << QByteArray(R"({"msg": "success"})") << false;
        QTest::newRow("data array") << QByteArray(R"({"data": [{"list": []}]})") << false;
        QTest::newRow("data null") << QByteArray(R"({"data": null})") << false;
        QTest::newRow("no list") << QByteArray(R"({"data": {"total": 0}})") << false;
        QTest::newRow("list object") << QByteArray(R"({"data": {"list": {}}})") << false;
        QTest::newRow("list null") << QByteArray(R"({"data": {"list": null}})") << false;
        QTest::newRow("element string") << QByteArray(R"({"data": {"list": ["x"]}})") << false;
        QTest::newRow("element null") << QByteArray(R"({"data": {"list": [null]}})") << false;
        QTest::newRow("element empty object") << QByteArray(R"({"data": {"list": [{}]}})") << false;
    }
    void validListShape()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, valid);
        QCOMPARE(API::isValidUserSubscribeListResponse(parse(reply)), valid);
    }

    // Runs a stored reply through the whole path: open, parse, validate, read, then derive. The
    // expectations below mirror that file's three items in order, so the two have to be edited
    // together.
    void fixtureReply()
    {
        QFile file(fixturePath("user_subscribe.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject reply = parse(file.readAll());
        QVERIFY(API::isValidUserSubscribeListResponse(reply));
        // Aggregate initialisation fills the members by position, msg first and list second, so it
        // depends on the order in which the struct declares them.
        const API::UserSubscribeListResponse response{
            reply[QLatin1String("msg")].toString(),
            API::UserSubscribeItem::listFromJson(reply[QLatin1String("data")][QLatin1String("list")].toArray())};
        QCOMPARE(response.msg, QStringLiteral("success"));
        QCOMPARE(response.list.size(), std::size_t(3));
        // Passed in as milliseconds, so the active checks below give the same answer whenever the
        // test runs.
        const qint64 now = 1767225600000; // 2026-01-01
        QCOMPARE(response.list.at(0).tier(), API::SubscribeTier::Vip);
        QVERIFY(response.list.at(0).isSvip());
        QVERIFY(response.list.at(0).isActiveVip(now));
        QCOMPARE(response.list.at(0).nodes.size(), std::size_t(2));
        QCOMPARE(response.list.at(0).nodes.at(1).tags, (QStringList{QStringLiteral("jp"), QStringLiteral("tokyo")}));
        QVERIFY(response.list.at(0).subscribe.valid);
        QCOMPARE(response.list.at(1).tier(), API::SubscribeTier::Free);
        // A Free tier is enough to make this item inactive, whatever its expiry and status say.
        QVERIFY(!response.list.at(1).isActiveVip(now));
        // Tier and activity are separate answers: this item is still Vip by name, though its time
        // has run out.
        QCOMPARE(response.list.at(2).tier(), API::SubscribeTier::Vip);
        QVERIFY(!response.list.at(2).isSvip());
        QVERIFY(!response.list.at(2).isActiveVip(now)); // expired in milliseconds
        QCOMPARE(response.list.at(2).subscribe_id_string, QStringLiteral("5"));
    }
};

QTEST_GUILESS_MAIN(TestApiSubscriptions)
#include "tst_api_subscriptions.moc"
