/*
 * Fixes which catalogue plans and replies the validators accept, and what the readers make of
 * values they can't use. The two behave differently: validation rejects a whole reply for one bad
 * key, while reading puts a default in its place and goes on. The table tests start from valid
 * JSON, vary it row by row and compare the verdict; the remaining tests inspect the records. The
 * last one reads a fixture file and needs QUMO_SOURCE_DIR to name the source tree.
 */
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

#include "api/subscribeItem.h"
#include "testProfile.h"

namespace {

// Wrapped in an array because a JSON document here needs an array or object at its top level,
// while the rows hold bare values such as 5.0 or null. Going through the parser keeps each row
// exactly as a reply would carry it.
QJsonValue value(const QByteArray &json)
{
    return QJsonDocument::fromJson("[" + json + "]").array().at(0);
}

// A valid catalogue plan; the rows below change one key of it.
QJsonObject validPlan(int id = 4)
{
    // The optional language key is left out. The id is a parameter because a list with repeated
    // ids is invalid, so plans that share a list need different ones.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), QStringLiteral("Premium")},
        {QStringLiteral("unit_price"), 1999},
        {QStringLiteral("unit_time"), QStringLiteral("Month")},
        {QStringLiteral("show"), true},
        {QStringLiteral("sell"), true},
        {QStringLiteral("discount"), QJsonArray{QJsonObject{{QStringLiteral("quantity"), 3}, {QStringLiteral("discount"), 90}}}},
    };
}

QJsonObject catalogue(const QJsonArray &list, const QJsonValue &total)
{
    return QJsonObject{{QStringLiteral("msg"), QStringLiteral("success")},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("list"), list}, {QStringLiteral("total"), total}}}};
}

} // namespace

// Each test slot with a _data() partner runs once per row of that table; the others run once.
class TestApiCatalogue : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void validPlanObject_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("json"); // empty: the key is removed
        QTest::addColumn<bool>("valid");
        // The empty key leaves the plan untouched. This row is the baseline: if it fails, the
        // false rows prove nothing.
        QTest::newRow("as given") << QString() << QByteArray() << true;
        // The discount key must be present, but null and an empty array both pass as having no
        // steps.
        QTest::newRow("discount missing") << QStringLiteral("discount") << QByteArray() << false;
        QTest::newRow("discount null") << QStringLiteral("discount") << QByteArray("null") << true;
        QTest::newRow("discount empty") << QStringLiteral("discount") << QByteArray("[]") << true;
        QTest::newRow("discount object") << QStringLiteral("discount") << QByteArray("{}") << false;
        // A step's discount may be any number from 0 to 100, both ends included and fractions
        // allowed, hence 92.5 passes and 100.5 does not.
        QTest::newRow("step 3 at 100") << QStringLiteral("discount") << QByteArray(R"([{"quantity":3,"discount":100}])") << true;
        QTest::newRow("step at 0") << QStringLiteral("discount") << QByteArray(R"([{"quantity":1,"discount":0}])") << true;
        QTest::newRow("step at 92.5") << QStringLiteral("discount") << QByteArray(R"([{"quantity":6,"discount":92.5}])") << true;
        QTest::newRow("step at 100.5") << QStringLiteral("discount") << QByteArray(R"([{"quantity":3,"discount":100.5}])") << false;
        QTest::newRow("step at -1") << QStringLiteral("discount") << QByteArray(R"([{"quantity":3,"discount":-1}])") << false;
        // Numbers written as strings are refused here and for quantity, id and unit_price below.
        QTest::newRow("step digits") << QStringLiteral("discount") << QByteArray(R"([{"quantity":3,"discount":"90"}])") << false;
        QTest::newRow("step no discount") << QStringLiteral("discount") << QByteArray(R"([{"quantity":3}])") << false;
        // Quantity is a whole number from 1 to 2147483647, the largest 32-bit int; one more is
        // refused rather than wrapped.
        QTest::newRow("quantity 0") << QStringLiteral("discount") << QByteArray(R"([{"quantity":0,"discount":90}])") << false;
        QTest::newRow("quantity 2^31") << QStringLiteral("discount") << QByteArray(R"([{"quantity":2147483648,"discount":90}])") << false;
        QTest::newRow("quantity 2^31-1") << QStringLiteral("discount") << QByteArray(R"([{"quantity":2147483647,"discount":90}])") << true;
        QTest::newRow("quantity digits") << QStringLiteral("discount") << QByteArray(R"([{"quantity":"3","discount":90}])") << false;
        QTest::newRow("quantity fraction") << QStringLiteral("discount") << QByteArray(R"([{"quantity":2.5,"discount":90}])") << false;
        // The first step is valid, so this row fails if only the first one is looked at.
        QTest::newRow("second step bad") << QStringLiteral("discount")
                                         << QByteArray(R"([{"quantity":3,"discount":90},{"quantity":0,"discount":80}])") << false;
        QTest::newRow("step not object") << QStringLiteral("discount") << QByteArray("[3]") << false;
        QTest::newRow("id 2^31-1") << QStringLiteral("id") << QByteArray("2147483647") << true;
        QTest::newRow("id 2^31") << QStringLiteral("id") << QByteArray("2147483648") << false;
        QTest::newRow("id 0") << QStringLiteral("id") << QByteArray("0") << false;
        QTest::newRow("id fraction") << QStringLiteral("id") << QByteArray("5.5") << false;
        // The value decides, not the spelling: 5.0 is whole and passes as 5, while 5.5 above does
        // not.
        QTest::newRow("id whole double") << QStringLiteral("id") << QByteArray("5.0") << true;
        QTest::newRow("id digits") << QStringLiteral("id") << QByteArray("\"5\"") << false;
        QTest::newRow("id missing") << QStringLiteral("id") << QByteArray() << false;
        // The price is a whole number with zero allowed, so 19.99 is refused. 1e20 is whole too,
        // but lies beyond the qint64 range of about 9.2e18.
        QTest::newRow("unit_price 0") << QStringLiteral("unit_price") << QByteArray("0") << true;
        QTest::newRow("unit_price 19.99") << QStringLiteral("unit_price") << QByteArray("19.99") << false;
        QTest::newRow("unit_price -1") << QStringLiteral("unit_price") << QByteArray("-1") << false;
        QTest::newRow("unit_price digits") << QStringLiteral("unit_price") << QByteArray("\"1999\"") << false;
        QTest::newRow("unit_price 1e20") << QStringLiteral("unit_price") << QByteArray("1e20") << false;
        // The doubled backslash reaches the parser as a JSON tab escape, so the name is space,
        // tab, space: not empty, yet blank once trimmed.
        QTest::newRow("name blanks") << QStringLiteral("name") << QByteArray("\" \\t \"") << false;
        QTest::newRow("name empty") << QStringLiteral("name") << QByteArray("\"\"") << false;
        QTest::newRow("name number") << QStringLiteral("name") << QByteArray("5") << false;
        QTest::newRow("name han") << QStringLiteral("name") << QByteArray("\"月付\"") << true;
        QTest::newRow("unit_time blanks") << QStringLiteral("unit_time") << QByteArray("\"  \"") << false;
        QTest::newRow("unit_time missing") << QStringLiteral("unit_time") << QByteArray() << false;
        // The reverse of discount: language may be missing or empty, but a null is refused.
        QTest::newRow("language null") << QStringLiteral("language") << QByteArray("null") << false;
        QTest::newRow("language empty") << QStringLiteral("language") << QByteArray("\"\"") << true;
        QTest::newRow("language number") << QStringLiteral("language") << QByteArray("1") << false;
        QTest::newRow("language missing") << QStringLiteral("language") << QByteArray() << true;
        // Both flags must be real JSON booleans; 1 and "true" are not converted. A false is as
        // valid as a true, since the check concerns the shape and not whether the plan is on
        // offer.
        QTest::newRow("show 1") << QStringLiteral("show") << QByteArray("1") << false;
        QTest::newRow("show false") << QStringLiteral("show") << QByteArray("false") << true;
        QTest::newRow("show missing") << QStringLiteral("show") << QByteArray() << false;
        QTest::newRow("sell text") << QStringLiteral("sell") << QByteArray("\"true\"") << false;
        QTest::newRow("sell null") << QStringLiteral("sell") << QByteArray("null") << false;
    }
    void validPlanObject()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QJsonObject plan = validPlan();
        // Three cases: no key keeps the plan, a key without JSON removes it, and a key with JSON
        // replaces its value.
        if (!key.isEmpty()) {
            if (json.isEmpty())
                plan.remove(key);
            else
                plan.insert(key, value(json));
        }
        QCOMPARE(API::isValidSubscribeObject(plan), valid);
        // The same plan must decide the fate of a whole list. Its neighbour has id 1, which no row
        // uses, and the total matches, so the changed plan is the only possible reason for a
        // refusal.
        QCOMPARE(API::isValidSubscribeListResponse(catalogue(QJsonArray{validPlan(1), plan}, 2)), valid);
    }

    void validCatalogue_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("valid");
        const QJsonArray three{validPlan(1), validPlan(2), validPlan(3)};
        QTest::newRow("three plans") << catalogue(three, 3) << true;
        // Parsed from text so that the total arrives as 3.0, which counts as the whole number 3.
        QTest::newRow("total 3.0") << catalogue(three, value("3.0")) << true;
        // The total must equal the number of plans in the list, so 2 and 4 both fail for three
        // plans.
        QTest::newRow("total too small") << catalogue(three, 2) << false;
        QTest::newRow("total too large") << catalogue(three, 4) << false;
        QTest::newRow("total string") << catalogue(three, QStringLiteral("3")) << false;
        QTest::newRow("total fraction") << catalogue(three, 3.5) << false;
        // Inserting an undefined value into a QJsonObject leaves the key out, so this reply has no
        // total at all.
        QTest::newRow("total missing") << catalogue(three, QJsonValue(QJsonValue::Undefined)) << false;
        // An empty catalogue is valid as long as its total agrees.
        QTest::newRow("empty with total 0") << catalogue(QJsonArray(), 0) << true;
        QTest::newRow("empty with total 1") << catalogue(QJsonArray(), 1) << false;
        QTest::newRow("duplicate ids") << catalogue(QJsonArray{validPlan(1), validPlan(2), validPlan(1)}, 3) << false;
        // Ids are compared as numbers, so 1 and 1.0 collide. The total of 2 is right, which leaves
        // the duplicate as the only fault.
        QTest::newRow("duplicate id as 1.0") << catalogue(QJsonArray{validPlan(1), [] {
            QJsonObject p = validPlan();
            p.insert(QStringLiteral("id"), value("1.0"));
            return p;
        }()}, 2) << false;
        QTest::newRow("element string") << catalogue(QJsonArray{validPlan(1), QStringLiteral("plan")}, 2) << false;
        QTest::newRow("element invalid") << catalogue(QJsonArray{validPlan(1), QJsonObject()}, 2) << false;
        QTest::newRow("no data") << QJsonObject{{QStringLiteral("msg"), QStringLiteral("success")}} << false;
        QTest::newRow("data array") << QJsonObject{{QStringLiteral("data"), QJsonArray{}}} << false;
        // The total of 0 would suit an empty list, so only the list's type can cause the refusal.
        QTest::newRow("list object") << QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("list"), QJsonObject()},
                                                                                         {QStringLiteral("total"), 0}}}}
                                     << false;
        QJsonObject failedMsg = catalogue(three, 3);
        // The validator looks at the data alone: a reply whose msg is "error" still passes, so a
        // caller that cares about msg has to test it separately.
        failedMsg.insert(QStringLiteral("msg"), QStringLiteral("error"));
        QTest::newRow("msg not examined") << failedMsg << true;
    }
    void validCatalogue()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, valid);
        QCOMPARE(API::isValidSubscribeListResponse(reply), valid);
    }

    void readingPlans()
    {
        // None of these mismatches stops the reader. Each field falls back on its own, and how
        // lenient it is depends on the field.
        const QJsonObject object = QJsonDocument::fromJson(R"({
            "id": 7.5, "traffic": "1073741824", "replacement": "500", "show": "true",
            "nodes": [1, "2", 3], "node_tags": ["hk", 4],
            "discount": [{"quantity": 3, "discount": 92.5}, 7, {"quantity": "6", "discount": "80"}]})")
                                       .object();
        const API::SubscribeItem plan = API::SubscribeItem::fromJson(object);
        // The fraction is not truncated: 7.5 gives 0, not 7.
        QCOMPARE(plan.id, 0);
        // Traffic accepts digits in a string, whereas replacement below turns "500" into 0.
        QCOMPARE(plan.traffic, qint64(1073741824));
        QCOMPARE(plan.replacement, 0);
        QCOMPARE(plan.show, false);
        // An unusable element becomes a default instead of being dropped, so 3 stays at index 2.
        // The tags and discount steps below keep their positions in the same way.
        QCOMPARE(plan.nodes, (std::vector<int>{1, 0, 3}));
        QCOMPARE(plan.node_tags, (QStringList{QStringLiteral("hk"), QString()}));
        // The bare 7 and the step with string numbers both come out as {0, 0.0}; quantities and
        // discounts are not parsed from text.
        QCOMPARE(plan.discount, (std::vector<API::SubscribeDiscount>{{3, 92.5}, {0, 0.0}, {0, 0.0}}));
    }

    void listsKeepNonObjects()
    {
        // The 5 is no plan, yet it still takes a place as a default record, so plan 9 stays at
        // index 1.
        const QJsonArray array{5, validPlan(9)};
        const auto plans = API::SubscribeItem::listFromJson(array);
        QCOMPARE(plans.size(), std::size_t(2));
        QCOMPARE(plans.at(0), API::SubscribeItem());
        QCOMPARE(plans.at(1).id, 9);
        QCOMPARE(plans.at(1).unit_price, 1999.0);
        // A string where the array belongs gives no nodes; "1,2" is not split.
        QVERIFY(API::SubscribeItem::fromJson(QJsonObject{{QStringLiteral("nodes"), QStringLiteral("1,2")}}).nodes.empty());
    }

    void fixtureCatalogue()
    {
        QFile file(QString::fromLocal8Bit(qgetenv("QUMO_SOURCE_DIR")) + QStringLiteral("/tests/fixtures/api/subscribe_list.json"));
        // A failed QVERIFY leaves the test at once, so the checks below never run on an unread
        // file.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject reply = QJsonDocument::fromJson(file.readAll()).object();
        // Validated before reading, since the readers would also produce records from a malformed
        // reply.
        QVERIFY(API::isValidSubscribeListResponse(reply));
        const auto plans = API::SubscribeItem::listFromJson(reply[QLatin1String("data")][QLatin1String("list")].toArray());
        QCOMPARE(plans.size(), std::size_t(2));
        QCOMPARE(plans.at(0).name, QStringLiteral("SVIP 年付"));
        QCOMPARE(plans.at(0).discount.size(), std::size_t(2));
        QCOMPARE(plans.at(0).traffic, qint64(536870912000));
        QCOMPARE(plans.at(1).discount.size(), std::size_t(0));
        // A null QString equals an empty one, so this passes both for a missing language and for
        // an empty one.
        QCOMPARE(plans.at(1).language, QString());
    }
};

// Runs the class with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestApiCatalogue)
#include "tst_api_catalogue.moc"
