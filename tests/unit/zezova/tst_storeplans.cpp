/*
 * Tables for the plan rules in StorePlans, run on hand-built records against a fixed time. The
 * helpers build catalogue plans and held subscriptions from a few arguments, and describe() turns
 * results into short strings, so a row can state its expected outcome in one line. The eligibility
 * test merges catalogue and subscriptions first and then asks about the merged list, so it covers
 * both steps together. Money is in hundredths in the records and in currency units in the maps;
 * times may be seconds or milliseconds and are brought to milliseconds before they are compared.
 */
#include <QtTest>

#include "testProfile.h"
#include "zezova/storePlans.h"

#include <cmath>
#include <limits>

using Plans = std::vector<API::SubscribeItem>;
using Subscriptions = std::vector<API::UserSubscribeItem>;
// Both declarations must stand outside any namespace and ahead of the first addColumn<Plans>(),
// because QTest stores a row's cells through the metatype system. The aliases above serve as the
// registered type names.
Q_DECLARE_METATYPE(Plans)
Q_DECLARE_METATYPE(Subscriptions)

namespace {

// A whole number of seconds, so now / 1000 loses nothing and rows can give the same moment in
// either unit.
constexpr qint64 now = 1'750'000'000'000; // milliseconds
constexpr qint64 hourMs = 3'600'000;
constexpr qint64 dayMs = 24 * hourMs;

// Discount steps written "quantity:percent quantity:percent"; "nan" and "inf" are read as such.
std::vector<API::SubscribeDiscount> steps(const QString &text)
{
    std::vector<API::SubscribeDiscount> out;
    for (const QString &step : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = step.split(QLatin1Char(':'));
        const QString percent = parts.value(1);
        const double value = percent == QLatin1String("nan")   ? std::numeric_limits<double>::quiet_NaN()
                             : percent == QLatin1String("inf") ? std::numeric_limits<double>::infinity()
                                                               : percent.toDouble();
        out.push_back({parts.value(0).toInt(), value});
    }
    return out;
}

// An updatedAt of 0 means that the time is not known, which the merge treats differently from an
// old time. The price of 1000 hundredths is 10.00 unless a test replaces it.
API::SubscribeItem plan(int id, const QString &name, qint64 updatedAt = 0, bool sell = true, bool show = true)
{
    API::SubscribeItem item;
    item.id = id;
    item.name = name;
    item.unit_price = 1000;
    item.unit_time = QStringLiteral("Month");
    item.updated_at = updatedAt;
    item.sell = sell;
    item.show = show;
    return item;
}

// A paid subscription (its plan's name carries no free or trial word) to `planId`, with the
// embedded plan valid and for sale unless the caller changes it.
API::UserSubscribeItem held(qint64 id, int planId, qint64 expireTime, const QString &planName = QStringLiteral("Premium"))
{
    API::UserSubscribeItem item;
    item.id = id;
    item.subscribe_id = planId;
    item.expire_time = expireTime;
    // 1 counts as active. Rows that set 4 or 5 expect the subscription to be ignored.
    item.status = 1;
    item.subscribe.id = planId;
    item.subscribe.name = planName;
    item.subscribe.unit_price = 2000;
    item.subscribe.unit_time = QStringLiteral("Month");
    item.subscribe.show = false;
    item.subscribe.sell = true;
    item.subscribe.valid = true;
    return item;
}

// The optionals keep "not sent" apart from a value: with std::nullopt for sell a plan outside the
// catalogue is not appended, with false it is appended as not for sale. The expiry is one day
// ahead, so the subscription is active at "now".
API::UserSubscribeItem heldUpdated(qint64 id, int planId, std::optional<qint64> updatedAt, std::optional<bool> sell,
                                   const QString &planName = QStringLiteral("Premium"))
{
    API::UserSubscribeItem item = held(id, planId, now + dayMs, planName);
    item.subscribe.updated_at = updatedAt;
    item.subscribe.sell = sell;
    return item;
}

// "id:name:+" (for sale) or "id:name:-" for every plan, in order.
QStringList describe(const Plans &plans)
{
    QStringList out;
    for (const auto &item : plans)
        out << QStringLiteral("%1:%2:%3").arg(item.id).arg(item.name, item.sell ? "+" : "-");
    return out;
}

// "quantity:original:total" in hundredths for every option.
QString describe(const std::vector<StorePlans::PriceOption> &options)
{
    QStringList out;
    for (const auto &option : options)
        out << QStringLiteral("%1:%2:%3").arg(option.quantity).arg(option.originalCents).arg(option.totalCents);
    return out.join(QLatin1Char(' '));
}

QList<int> ids(const QVariantList &maps, const char *key)
{
    QList<int> out;
    for (const QVariant &map : maps)
        out << map.toMap().value(QLatin1String(key)).toInt();
    return out;
}

} // namespace

// The store's plan rules: price options, the merge of catalogue and held plans, eligibility
// and the wait until the next expiry, all as tables over plain records and a fixed "now".
class TestStorePlans : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void epochMilliseconds_data()
    {
        // The border is 100'000'000'000. Positive values below it are seconds and are multiplied
        // by 1000, so 99'999'999'999 becomes 99'999'999'999'000; values from it on are
        // milliseconds and stay as they are. Zero and negative values pass through, which keeps 0
        // usable as "no expiry".
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("zero") << qint64(0) << qint64(0);
        QTest::newRow("negative") << qint64(-5) << qint64(-5);
        QTest::newRow("first second") << qint64(1) << qint64(1000);
        QTest::newRow("last second") << qint64(99'999'999'999) << qint64(99'999'999'999'000);
        QTest::newRow("first millisecond") << qint64(100'000'000'000) << qint64(100'000'000'000);
        QTest::newRow("seconds now") << qint64(1'700'000'000) << qint64(1'700'000'000'000);
        QTest::newRow("milliseconds now") << qint64(1'700'000'000'500) << qint64(1'700'000'000'500);
    }
    void epochMilliseconds()
    {
        QFETCH(qint64, value);
        QFETCH(qint64, expected);
        QCOMPARE(StorePlans::epochMilliseconds(value), expected);
    }

    void priceOptions_data()
    {
        QTest::addColumn<double>("unitPrice");
        QTest::addColumn<QString>("discounts");
        QTest::addColumn<QString>("expected");

        // The limit is 2^52 - 1, or 4503599627370495. A double holds it exactly and the next whole
        // number too, so the last row with max + 1 really tests one step beyond.
        const double max = double(StorePlans::maxMoneyCents);
        // Three units cost 3 * 1999 = 5997; 90 percent of that is 5397.3, cut to 5397. Quantity 1
        // is present although no step names it.
        QTest::newRow("worked example") << 1999.0 << "3:90" << "1:1999:1999 3:5997:5397";
        QTest::newRow("no discount") << 1999.0 << "" << "1:1999:1999";
        // A step applies to its own quantity and to larger ones, and the lowest percentage reached
        // counts, whatever the order of the steps.
        QTest::newRow("best step wins") << 1000.0 << "3:95 6:90" << "1:1000:1000 3:3000:2850 6:6000:5400";
        QTest::newRow("best step wins reversed") << 1000.0 << "6:90 3:95" << "1:1000:1000 3:3000:2850 6:6000:5400";
        // Six units also reach the step at 3, so they pay 80 percent: 6000 * 0.8 = 4800. The step
        // at 6 adds the quantity but not its weaker percentage.
        QTest::newRow("worse later step ignored") << 1000.0 << "3:80 6:90" << "1:1000:1000 3:3000:2400 6:6000:4800";
        QTest::newRow("repeated quantity listed once") << 1000.0 << "3:90 3:80" << "1:1000:1000 3:3000:2400";
        QTest::newRow("step for one") << 1000.0 << "1:50" << "1:1000:500";
        // The percentage is the share to pay, not the share taken off: 0 makes two units free, and
        // 100 leaves four units at 4000.
        QTest::newRow("free and full steps") << 1000.0 << "2:0 4:100" << "1:1000:1000 2:2000:0 4:4000:0";
        QTest::newRow("zero price") << 0.0 << "3:90" << "1:0:0 3:0:0";
        // 29 percent is no exact binary fraction; a whole total must not lose a hundredth.
        QTest::newRow("whole total of an inexact percentage") << 100.0 << "2:57 4:29" << "1:100:100 2:200:114 4:400:116";
        QTest::newRow("fraction of a hundredth cut off") << 333.0 << "2:50.5" << "1:333:333 2:666:336";
        // A single malformed step, with a percentage outside 0 to 100 or a quantity of 0, removes
        // the whole list of options, the one for a single unit included.
        QTest::newRow("discount above 100") << 1999.0 << "3:120" << "";
        QTest::newRow("negative discount") << 1999.0 << "3:-1" << "";
        QTest::newRow("discount nan") << 1999.0 << "3:nan" << "";
        QTest::newRow("discount infinite") << 1999.0 << "3:inf" << "";
        QTest::newRow("quantity zero") << 1999.0 << "0:90" << "";
        QTest::newRow("one bad step spoils the good") << 1999.0 << "3:90 12:101" << "";
        // The unit price has to be a finite, whole and non-negative number of hundredths;
        // otherwise there are no options.
        QTest::newRow("fractional unit price") << 1999.5 << "3:90" << "";
        QTest::newRow("negative unit price") << -100.0 << "" << "";
        QTest::newRow("infinite unit price") << std::numeric_limits<double>::infinity() << "" << "";
        QTest::newRow("nan unit price") << std::numeric_limits<double>::quiet_NaN() << "" << "";
        QTest::newRow("largest price") << max << "" << "1:4503599627370495:4503599627370495";
        // Two units at the largest price would pass the limit, so that option alone is dropped.
        // Unlike a malformed step, an overflowing one leaves the single unit on offer.
        QTest::newRow("largest price, two too many") << max << "2:100" << "1:4503599627370495:4503599627370495";
        // 4503599627370495 divides by 3 without remainder, so three units land exactly on the
        // limit, which is still allowed.
        QTest::newRow("third of largest, three fit")
            << double(StorePlans::maxMoneyCents / 3) << "3:100"
            << "1:1501199875790165:1501199875790165 3:4503599627370495:4503599627370495";
        QTest::newRow("2^52 refused") << max + 1 << "" << "";
    }
    void priceOptions()
    {
        QFETCH(double, unitPrice);
        QFETCH(QString, discounts);
        QFETCH(QString, expected);

        API::SubscribeItem item = plan(5, QStringLiteral("Pro"));
        item.unit_price = unitPrice;
        item.discount = steps(discounts);
        const auto options = StorePlans::priceOptions(item);
        QCOMPARE(describe(options), expected);

        // The map carries the same options in currency units, "quantities" alongside.
        const QVariantMap map = StorePlans::planToVariantMap(item);
        const QVariantList mapOptions = map.value("price_options").toList();
        QCOMPARE(qsizetype(options.size()), mapOptions.size());
        QVariantList quantities;
        for (std::size_t i = 0; i < options.size(); ++i) {
            const QVariantMap option = mapOptions.at(qsizetype(i)).toMap();
            QCOMPARE(option.value("quantity").toInt(), options[i].quantity);
            QCOMPARE(option.value("original_price").toDouble(), double(options[i].originalCents) / 100.0);
            QCOMPARE(option.value("total_price").toDouble(), double(options[i].totalCents) / 100.0);
            quantities << options[i].quantity;
        }
        QCOMPARE(map.value("quantities").toList(), quantities);

        // A quantity is supported exactly when it has a price option (the plan is shown and for
        // sale to an account without paid plans).
        const Plans plans{item};
        // The range reaches past both ends of the table: -1 and 0 are no valid quantities, and 13
        // is above the largest step, 12. The id 5 has to match the item built above.
        for (int quantity = -1; quantity <= 13; ++quantity) {
            QCOMPARE(StorePlans::supportsPlanQuantity(plans, {}, 5, quantity, now),
                     quantities.contains(QVariant(quantity)));
        }
    }

    void worked_example_in_currency_units()
    {
        API::SubscribeItem item = plan(5, QStringLiteral("Pro"));
        item.unit_price = 1999;
        item.discount = steps(QStringLiteral("3:90"));
        const QVariantList options = StorePlans::planToVariantMap(item).value("price_options").toList();
        QCOMPARE(options.size(), 2);
        // Comparing whole maps also rules out further keys in an option. The 5397 hundredths of
        // the worked example appear as 53.97.
        QCOMPARE(options[0].toMap(), (QVariantMap{{"quantity", 1}, {"original_price", 19.99}, {"total_price", 19.99}}));
        QCOMPARE(options[1].toMap(), (QVariantMap{{"quantity", 3}, {"original_price", 59.97}, {"total_price", 53.97}}));
    }

    void offeredQuantities_data()
    {
        QTest::addColumn<QString>("discounts");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("none") << "" << QList<int>{1};
        // Quantities are sorted and listed once: 3 is named by two steps and 1 by a step of its
        // own, which gives 1, 3, 12.
        QTest::newRow("sorted, once each") << "12:80 3:90 3:95 1:100" << QList<int>{1, 3, 12};
        // Percentages are not looked at here, and quantities below 1 are left out.
        QTest::newRow("bad steps still offered") << "0:90 -2:90 6:150" << QList<int>{1, 6};
    }
    void offeredQuantities()
    {
        QFETCH(QString, discounts);
        QFETCH(QList<int>, expected);
        API::SubscribeItem item = plan(5, QStringLiteral("Pro"));
        item.discount = steps(discounts);
        QCOMPARE(StorePlans::offeredQuantities(item), expected);
    }

    void planMap()
    {
        API::SubscribeItem item = plan(9, QStringLiteral("Max"), 1'700'000'000, true, false);
        item.description = QStringLiteral("Fast");
        item.unit_price = 1999;
        item.discount = steps(QStringLiteral("3:90 0:50"));
        item.replacement = 250;
        // Too large for a 32-bit int, so the map must carry it as a LongLong, which is checked
        // below.
        item.traffic = 5'000'000'000'000;
        item.speed_limit = 100;
        item.device_limit = 3;
        item.reset_cycle = 2;
        item.renewal_reset = true;
        // nodes, inventory and updated_at are set but missing from the expected keys: the map
        // leaves them out.
        item.nodes = {1, 2};
        item.inventory = 7;

        const QVariantMap map = StorePlans::planToVariantMap(item);
        // A QVariantMap is sorted by key, so the expected names stand in alphabetical order. A new
        // key has to be added here and counted in the size check of the eligibility test.
        QCOMPARE(map.keys(), (QStringList{"description", "device_limit", "discount", "id", "name", "price_options",
                                          "quantities", "renewal_reset", "replacement", "reset_cycle", "sell", "show",
                                          "speed_limit", "traffic", "unit_price", "unit_time"}));
        // The stored type is checked as well, because toInt() would convert other number types
        // without notice.
        QCOMPARE(map.value("id").typeId(), QMetaType::Int);
        QCOMPARE(map.value("id").toInt(), 9);
        QCOMPARE(map.value("name").toString(), QStringLiteral("Max"));
        QCOMPARE(map.value("description").toString(), QStringLiteral("Fast"));
        QCOMPARE(map.value("unit_price").toDouble(), 19.99);
        QCOMPARE(map.value("unit_time").toString(), QStringLiteral("Month"));
        QCOMPARE(map.value("show").toBool(), false);
        QCOMPARE(map.value("sell").toBool(), true);
        QCOMPARE(map.value("replacement").toDouble(), 2.5);
        QCOMPARE(map.value("traffic").typeId(), QMetaType::LongLong);
        QCOMPARE(map.value("traffic").toLongLong(), 5'000'000'000'000);
        QCOMPARE(map.value("speed_limit").toInt(), 100);
        QCOMPARE(map.value("device_limit").toInt(), 3);
        QCOMPARE(map.value("reset_cycle").toInt(), 2);
        QCOMPARE(map.value("renewal_reset").toBool(), true);
        // Every step as sent, the bad one included, while the bad step removes every option.
        QCOMPARE(map.value("discount").toList(),
                 (QVariantList{QVariantMap{{"quantity", 3}, {"discount", 90.0}},
                               QVariantMap{{"quantity", 0}, {"discount", 50.0}}}));
        QCOMPARE(map.value("quantities").toList(), QVariantList{});
        QCOMPARE(map.value("price_options").toList(), QVariantList{});
    }

    void mergeCatalogue_data()
    {
        QTest::addColumn<Plans>("catalog");
        QTest::addColumn<QStringList>("expected");

        const qint64 seconds = 1'700'000'000;
        // 1'700'000'000 seconds are 1'700'000'000'000 milliseconds, 500 less than the third
        // record. The newer copy supplies the content, but the plan keeps the place of its first
        // copy, ahead of plan 6.
        QTest::newRow("seconds against milliseconds: newer replaces in place")
            << Plans{plan(5, "a", seconds), plan(6, "b"), plan(5, "c", seconds * 1000 + 500)}
            << QStringList{"5:c:+", "6:b:+"};
        // Compared as raw numbers the first copy would look newer; in milliseconds the second is
        // one ahead.
        QTest::newRow("seconds newer than milliseconds")
            << Plans{plan(5, "a", seconds * 1000 - 1), plan(5, "c", seconds)} << QStringList{"5:c:+"};
        QTest::newRow("equal times: first stays")
            << Plans{plan(5, "a", seconds), plan(5, "c", seconds * 1000)} << QStringList{"5:a:+"};
        QTest::newRow("older copy later: first stays")
            << Plans{plan(5, "a", seconds + 10), plan(5, "c", seconds)} << QStringList{"5:a:+"};
        // A time of 0 is unknown, not ancient, so the second copy cannot be called newer.
        QTest::newRow("missing time: first stays")
            << Plans{plan(5, "a", 0), plan(5, "c", seconds)} << QStringList{"5:a:+"};
        // The not-for-sale copy is known to be older, so its mark does not count.
        QTest::newRow("newer for sale, older not")
            << Plans{plan(5, "a", seconds, false), plan(5, "c", seconds + 10, true)} << QStringList{"5:c:+"};
        QTest::newRow("newer not for sale")
            << Plans{plan(5, "a", seconds + 10, true), plan(5, "c", seconds + 20, false)} << QStringList{"5:c:-"};
        // Content and sale mark are settled apart. The first copy stays on a tie, yet the second
        // one's not-for-sale mark is applied because that copy is not known to be older; hence "a"
        // with a minus. The next two rows show the same with one of the times missing.
        QTest::newRow("not for sale copy with equal time wins")
            << Plans{plan(5, "a", seconds, true), plan(5, "c", seconds, false)} << QStringList{"5:a:-"};
        QTest::newRow("not for sale copy without time wins")
            << Plans{plan(5, "a", seconds, true), plan(5, "c", 0, false)} << QStringList{"5:a:-"};
        QTest::newRow("listed plan without time loses its sale")
            << Plans{plan(5, "a", 0, true), plan(5, "c", seconds, false)} << QStringList{"5:a:-"};
        QTest::newRow("a single copy keeps its own mark")
            << Plans{plan(5, "a", seconds, false), plan(6, "b", 0, true)} << QStringList{"5:a:-", "6:b:+"};
        // Plan ids start at 1, so 0 and -3 are dropped before they can reach the store.
        QTest::newRow("ids below 1 dropped")
            << Plans{plan(0, "x"), plan(-3, "y"), plan(4, "z")} << QStringList{"4:z:+"};
    }
    void mergeCatalogue()
    {
        QFETCH(Plans, catalog);
        QFETCH(QStringList, expected);
        // Without subscriptions the snapshotNewer flag has nothing to decide, so both values must
        // give the same list.
        QCOMPARE(describe(StorePlans::mergeStorePlans(catalog, {}, now, false)), expected);
        QCOMPARE(describe(StorePlans::mergeStorePlans(catalog, {}, now, true)), expected);
    }

    void mergeHeldPlans_data()
    {
        QTest::addColumn<Plans>("catalog");
        QTest::addColumn<Subscriptions>("subscriptions");
        QTest::addColumn<bool>("snapshotNewer");
        QTest::addColumn<QStringList>("expected");

        // Both plans carry the time 2'000, so held copies at 1'000, 2'000 and 3'000 below are
        // older, equal and newer. Such small values are read as seconds, on both sides alike.
        const Plans sevenEight{plan(7, "cat7", 2'000), plan(8, "cat8", 2'000)};
        // Renames the embedded plan in a copy of the subscription, so the name in the result shows
        // whose fields won.
        auto renamed = [](API::UserSubscribeItem item, const QString &name) {
            item.subscribe.name = name;
            return item;
        };

        // Held plans are appended after the catalogue's, whose positions do not move. A false
        // snapshotNewer does not prevent this, as there is no catalogue copy to compete with.
        QTest::newRow("held plan outside the catalogue appended")
            << sevenEight << Subscriptions{renamed(held(1, 12, now + dayMs), "Sub12")} << false
            << QStringList{"7:cat7:+", "8:cat8:+", "12:Sub12:+"};
        QTest::newRow("held plan not valid: not appended")
            << sevenEight << Subscriptions{heldWith(held(1, 12, now + dayMs), [](auto &s) { s.subscribe.valid = false; })}
            << true << QStringList{"7:cat7:+", "8:cat8:+"};
        QTest::newRow("held plan without sell: not appended")
            << sevenEight << Subscriptions{heldUpdated(1, 12, 3'000, std::nullopt)} << true
            << QStringList{"7:cat7:+", "8:cat8:+"};
        QTest::newRow("held plan not for sale: appended not for sale")
            << sevenEight << Subscriptions{heldUpdated(1, 12, 3'000, false)} << true
            << QStringList{"7:cat7:+", "8:cat8:+", "12:Premium:-"};
        QTest::newRow("expired subscription ignored")
            << sevenEight << Subscriptions{held(1, 12, now - 1)} << true << QStringList{"7:cat7:+", "8:cat8:+"};
        // One hour after "now" is 1'750'003'600 in seconds; compared unconverted it would look
        // long expired.
        QTest::newRow("expiry in seconds still ahead")
            << sevenEight << Subscriptions{held(1, 12, (now + hourMs) / 1000)} << true
            << QStringList{"7:cat7:+", "8:cat8:+", "12:Premium:+"};
        QTest::newRow("trial subscription ignored")
            << sevenEight << Subscriptions{renamed(held(1, 12, now + dayMs), "Trial 7 days")} << true
            << QStringList{"7:cat7:+", "8:cat8:+"};
        QTest::newRow("suspended status ignored")
            << sevenEight << Subscriptions{heldWith(held(1, 12, now + dayMs), [](auto &s) { s.status = 4; })} << true
            << QStringList{"7:cat7:+", "8:cat8:+"};
        QTest::newRow("embedded plan of another id ignored")
            << sevenEight << Subscriptions{heldWith(held(1, 12, now + dayMs), [](auto &s) { s.subscribe.id = 13; })}
            << true << QStringList{"7:cat7:+", "8:cat8:+"};
        QTest::newRow("subscription id 0 ignored")
            << sevenEight << Subscriptions{held(0, 12, now + dayMs)} << true << QStringList{"7:cat7:+", "8:cat8:+"};

        // A held plan also in the catalogue: the newer wins; ties go to whichever came later.
        QTest::newRow("newer held copy refreshes the catalogue's")
            << sevenEight << Subscriptions{renamed(heldUpdated(1, 7, 3'000, true), "Sub7")} << false
            << QStringList{"7:Sub7:+", "8:cat8:+"};
        // The flag breaks ties and nothing more: 1'000 is older than 2'000, so a later snapshot
        // does not help.
        QTest::newRow("older held copy leaves the catalogue's, even when later")
            << sevenEight << Subscriptions{renamed(heldUpdated(1, 7, 1'000, true), "Sub7")} << true
            << QStringList{"7:cat7:+", "8:cat8:+"};
        // Neither copy is newer here, so the flag decides, in this row for the snapshot and in the
        // next for the catalogue. A missing held time in the two rows after that works the same
        // way.
        QTest::newRow("equal times, snapshot later")
            << sevenEight << Subscriptions{renamed(heldUpdated(1, 7, 2'000, true), "Sub7")} << true
            << QStringList{"7:Sub7:+", "8:cat8:+"};
        QTest::newRow("equal times, catalogue later")
            << sevenEight << Subscriptions{renamed(heldUpdated(1, 7, 2'000, true), "Sub7")} << false
            << QStringList{"7:cat7:+", "8:cat8:+"};
        QTest::newRow("no held time, snapshot later")
            << sevenEight << Subscriptions{renamed(heldUpdated(1, 7, std::nullopt, true), "Sub7")} << true
            << QStringList{"7:Sub7:+", "8:cat8:+"};
        QTest::newRow("no held time, catalogue later")
            << sevenEight << Subscriptions{renamed(heldUpdated(1, 7, std::nullopt, true), "Sub7")} << false
            << QStringList{"7:cat7:+", "8:cat8:+"};
        QTest::newRow("newer held copy not for sale")
            << sevenEight << Subscriptions{renamed(heldUpdated(1, 7, 3'000, false), "Sub7")} << false
            << QStringList{"7:Sub7:-", "8:cat8:+"};
        QTest::newRow("newer held copy not valid: catalogue's kept")
            << sevenEight
            << Subscriptions{heldWith(renamed(heldUpdated(1, 7, 3'000, true), "Sub7"),
                                      [](auto &s) { s.subscribe.valid = false; })}
            << false << QStringList{"7:cat7:+", "8:cat8:+"};
        // An invalid embedded plan supplies no fields, but the newer copy's not-for-sale mark
        // still applies: the name stays cat7 and the plus turns into a minus.
        QTest::newRow("newer invalid held copy not for sale still marks the plan")
            << sevenEight
            << Subscriptions{heldWith(renamed(heldUpdated(1, 7, 3'000, false), "Sub7"),
                                      [](auto &s) { s.subscribe.valid = false; })}
            << false << QStringList{"7:cat7:-", "8:cat8:+"};

        // Two subscriptions to one plan: the newer copy is chosen, a valid one over an invalid
        // one on a tie, and a not-for-sale copy not known to be older wins.
        QTest::newRow("two held copies: newer chosen")
            << Plans{} << Subscriptions{renamed(heldUpdated(1, 7, 1'000, true), "old"),
                                        renamed(heldUpdated(2, 7, 3'000, true), "new")}
            << true << QStringList{"7:new:+"};
        QTest::newRow("two held copies: first kept on a tie")
            << Plans{} << Subscriptions{renamed(heldUpdated(1, 7, 3'000, true), "first"),
                                        renamed(heldUpdated(2, 7, 3'000, true), "second")}
            << true << QStringList{"7:first:+"};
        // On a tie validity comes before list order: "second" is taken although "first" was listed
        // earlier.
        QTest::newRow("two held copies: valid one over invalid on a tie")
            << Plans{}
            << Subscriptions{heldWith(renamed(heldUpdated(1, 7, 3'000, true), "first"),
                                      [](auto &s) { s.subscribe.valid = false; }),
                             renamed(heldUpdated(2, 7, 3'000, true), "second")}
            << true << QStringList{"7:second:+"};
        // 1'000 is known to be older than 3'000, so the not-for-sale mark is ignored. In the next
        // row the time is missing, the copy may be the newer one, and the mark holds.
        QTest::newRow("older not-for-sale copy ignored")
            << Plans{} << Subscriptions{renamed(heldUpdated(1, 7, 3'000, true), "new"),
                                        renamed(heldUpdated(2, 7, 1'000, false), "old")}
            << true << QStringList{"7:new:+"};
        QTest::newRow("not-for-sale copy without time wins")
            << Plans{} << Subscriptions{renamed(heldUpdated(1, 7, 3'000, true), "new"),
                                        renamed(heldUpdated(2, 7, std::nullopt, false), "old")}
            << true << QStringList{"7:new:-"};
    }
    void mergeHeldPlans()
    {
        QFETCH(Plans, catalog);
        QFETCH(Subscriptions, subscriptions);
        QFETCH(bool, snapshotNewer);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(StorePlans::mergeStorePlans(catalog, subscriptions, now, snapshotNewer)), expected);
    }

    void mergeTakesCommercialFieldsFromTheHeldPlan()
    {
        API::SubscribeItem catalogued = plan(7, "cat7", 2'000);
        catalogued.nodes = {1, 2, 3};
        catalogued.node_tags = {"hk"};
        catalogued.speed_limit = 100;
        catalogued.inventory = 9;
        catalogued.sort = 4;
        catalogued.replacement = 50;
        catalogued.traffic = 10;

        API::UserSubscribeItem subscription = heldUpdated(1, 7, 3'000, true);
        subscription.subscribe.name = "Sub7";
        subscription.subscribe.description = "held";
        subscription.subscribe.unit_price = 2500;
        subscription.subscribe.discount = steps("3:90");
        subscription.subscribe.traffic = 1'000'000;
        subscription.subscribe.device_limit = 5;
        subscription.subscribe.reset_cycle = 1;
        subscription.subscribe.renewal_reset = true;
        // Widened to qint64 before the addition, which would overflow in int. The result fits the
        // held record's field but not the int of the catalogue record.
        subscription.subscribe.replacement = qint64(std::numeric_limits<int>::max()) + 1;

        API::UserSubscribeItem outside = held(2, 12, now + dayMs);
        outside.subscribe.replacement = 75;

        // The held copy wins on time alone, 3'000 against 2'000, since the flag here favours the
        // catalogue.
        const Plans merged = StorePlans::mergeStorePlans({catalogued}, {subscription, outside}, now, false);
        QCOMPARE(merged.size(), std::size_t(2));
        const API::SubscribeItem &seven = merged[0];
        QCOMPARE(seven.name, QStringLiteral("Sub7"));
        QCOMPARE(seven.description, QStringLiteral("held"));
        QCOMPARE(seven.unit_price, 2500.0);
        QCOMPARE(seven.discount, steps("3:90"));
        // The visibility comes over as well: held() sets show to false where the catalogue had
        // true.
        QCOMPARE(seven.show, false);
        QCOMPARE(seven.traffic, qint64(1'000'000));
        QCOMPARE(seven.device_limit, 5);
        QCOMPARE(seven.updated_at, qint64(3'000));
        // A replacement beyond the int range keeps the catalogue's.
        QCOMPARE(seven.replacement, 50);
        // Catalogue-only fields stay.
        QCOMPARE(seven.nodes, (std::vector<int>{1, 2, 3}));
        QCOMPARE(seven.node_tags, QStringList{"hk"});
        QCOMPARE(seven.speed_limit, 100);
        QCOMPARE(seven.inventory, 9);
        QCOMPARE(seven.sort, 4);

        // A plan known only from a subscription starts from an empty record.
        const API::SubscribeItem &twelve = merged[1];
        QCOMPARE(twelve.id, 12);
        QCOMPARE(twelve.replacement, 75);
        QCOMPARE(twelve.unit_price, 2000.0);
        QCOMPARE(twelve.speed_limit, 0);
        QVERIFY(twelve.nodes.empty());
        // An unset held time becomes 0, the catalogue's form of an unknown time.
        QCOMPARE(twelve.updated_at, qint64(0));
    }

    void eligibility_data()
    {
        QTest::addColumn<Plans>("catalog");
        QTest::addColumn<Subscriptions>("subscriptions");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QList<int>>("purchasable");
        QTest::addColumn<bool>("holdsPaidPlan");

        const qint64 expiry = now + dayMs;
        // Plan 7 is the held plan: hidden, for sale. Plan 8 is on show. Plan 9 is hidden.
        const Plans catalog{plan(7, "Seven", 0, true, false), plan(8, "Eight"), plan(9, "Nine", 0, true, false),
                            plan(10, "Ten", 0, false, true)};
        // Plan 8 alone is both shown and for sale: 7 and 9 are hidden, and 10 is not for sale.
        QTest::newRow("no paid plan: shown plans for sale")
            << catalog << Subscriptions{} << now << QList<int>{8} << false;
        // Holding a paid plan turns the rule round: the held plan may be bought although it is
        // hidden, and plan 8 may not although it is shown.
        QTest::newRow("holder of 7: renewal of 7 only")
            << catalog << Subscriptions{held(1, 7, expiry)} << now << QList<int>{7} << true;
        // An expiry of 0 means no end, not a moment long past.
        QTest::newRow("holder of 7 without expiry")
            << catalog << Subscriptions{held(1, 7, 0)} << now << QList<int>{7} << true;
        QTest::newRow("holder of 7 and 9") << catalog << Subscriptions{held(1, 7, expiry), held(2, 9, expiry)} << now
                                           << QList<int>{7, 9} << true;
        // The end is exclusive: at the expiry itself the subscription no longer counts.
        QTest::newRow("after 7 expired: the store opens")
            << catalog << Subscriptions{held(1, 7, expiry)} << expiry << QList<int>{8} << false;
        // Dividing by 1000 and multiplying again gives the moment that the expiry in seconds
        // stands for; one millisecond earlier the plan is still held.
        QTest::newRow("expiry in seconds, one millisecond before")
            << catalog << Subscriptions{held(1, 7, expiry / 1000)} << (expiry / 1000) * 1000 - 1 << QList<int>{7}
            << true;
        // Being unable to renew does not reopen the store: the account still holds a paid plan, so
        // plan 8 stays closed.
        QTest::newRow("holder of a plan not for sale buys nothing")
            << catalog << Subscriptions{heldUpdated(1, 10, std::nullopt, std::nullopt)} << now << QList<int>{} << true;
        QTest::newRow("holder of a plan no longer listed buys nothing")
            << Plans{plan(8, "Eight")}
            << Subscriptions{heldWith(held(1, 12, expiry), [](auto &s) { s.subscribe.valid = false; })} << now
            << QList<int>{} << true;
        // A plan named "Gift week" is treated as a trial, so its holder counts as having no paid
        // plan.
        QTest::newRow("trial holder: shown plans")
            << catalog << Subscriptions{held(1, 7, expiry, "Gift week")} << now << QList<int>{8} << false;
        QTest::newRow("free holder: shown plans")
            << catalog << Subscriptions{held(1, 7, expiry, "Free")} << now << QList<int>{8} << false;
        QTest::newRow("suspended holder: shown plans")
            << catalog << Subscriptions{heldWith(held(1, 7, expiry), [](auto &s) { s.status = 5; })} << now
            << QList<int>{8} << false;
    }
    void eligibility()
    {
        QFETCH(Plans, catalog);
        QFETCH(Subscriptions, subscriptions);
        QFETCH(qint64, at);
        QFETCH(QList<int>, purchasable);
        QFETCH(bool, holdsPaidPlan);

        // Merged at the row's own time, so the merge and the questions below agree on which
        // subscriptions are active.
        const Plans plans = StorePlans::mergeStorePlans(catalog, subscriptions, at, true);
        QCOMPARE(StorePlans::hasActivePaidSubscription(subscriptions, at), holdsPaidPlan);
        const QVariantList list = StorePlans::purchasablePlans(plans, subscriptions, at);
        QCOMPARE(ids(list, "id"), purchasable);
        for (const QVariant &entry : list) {
            const QVariantMap map = entry.toMap();
            // The index points into the merged list, not into the purchasable one: for a holder of
            // 7 and 9 the two entries carry 0 and 2.
            const int index = map.value("catalog_index").toInt();
            QCOMPARE(plans[std::size_t(index)].id, map.value("id").toInt());
            // The 16 keys of planToVariantMap() plus catalog_index.
            QCOMPARE(map.size(), 17);
        }
        // The range covers the ids in the rows and also ids that are in no list, so a plan wrongly
        // open is noticed as well as one wrongly closed.
        for (int id = 0; id <= 12; ++id) {
            QCOMPARE(StorePlans::canPurchasePlan(plans, subscriptions, id, at), purchasable.contains(id));
            // None of these plans has a discount step, so 1 is the one quantity with a price
            // option.
            QCOMPARE(StorePlans::supportsPlanQuantity(plans, subscriptions, id, 1, at), purchasable.contains(id));
        }
    }

    void eligibilityOfAnUnmergedList()
    {
        // Without a merge the first record of an id decides for every copy, and the index is the
        // record's own position in the list handed in.
        const Plans plans{plan(0, "zero"), plan(8, "Eight"), plan(6, "hidden", 0, true, false), plan(8, "Eight again")};
        const QVariantList list = StorePlans::purchasablePlans(plans, {}, now);
        // Both records of plan 8 are listed, at 1 and 3; the record with id 0 and the hidden plan
        // 6 are not.
        QCOMPARE(ids(list, "catalog_index"), (QList<int>{1, 3}));
        // Plan 0 is in the list, shown and for sale, but an id below 1 is not accepted. Plan 42 is
        // not in the list at all.
        QVERIFY(!StorePlans::canPurchasePlan(plans, {}, 0, now));
        QVERIFY(!StorePlans::canPurchasePlan(plans, {}, 42, now));
        QVERIFY(!StorePlans::supportsPlanQuantity(plans, {}, 42, 1, now));
    }

    void eligibilityTimerInterval_data()
    {
        QTest::addColumn<Subscriptions>("subscriptions");
        QTest::addColumn<int>("expected"); // -1: the timer is not armed

        // The longest wait handed to the timer. Thirty days are 2'592'000'000 ms, more than a
        // 32-bit int holds, so such a wait is cut to the cap and ends before the expiry.
        const int cap = StorePlans::maxTimerIntervalMs;
        QTest::newRow("none") << Subscriptions{} << -1;
        QTest::newRow("one hour ahead") << Subscriptions{held(1, 7, now + hourMs)} << int(hourMs);
        QTest::newRow("one hour ahead in seconds") << Subscriptions{held(1, 7, (now + hourMs) / 1000)} << int(hourMs);
        QTest::newRow("thirty days ahead: capped") << Subscriptions{held(1, 7, now + 30 * dayMs)} << cap;
        QTest::newRow("exactly the cap") << Subscriptions{held(1, 7, now + cap)} << cap;
        QTest::newRow("one past the cap") << Subscriptions{held(1, 7, now + qint64(cap) + 1)} << cap;
        QTest::newRow("one millisecond ahead") << Subscriptions{held(1, 7, now + 1)} << 1;
        QTest::newRow("no expiry never arms") << Subscriptions{held(1, 7, 0)} << -1;
        QTest::newRow("already expired") << Subscriptions{held(1, 7, now)} << -1;
        // The waits would be three hours, none and one hour. The shortest sets the timer, and the
        // expiry of 0 is not mistaken for the earliest moment.
        QTest::newRow("earliest of several")
            << Subscriptions{held(1, 7, now + 3 * hourMs), held(2, 8, 0), held(3, 9, now + hourMs)} << int(hourMs);
        // The trial ends in 1000 ms and the suspended one in 2000 ms, both before the hour, so
        // either would win if it counted.
        QTest::newRow("expired, trial and suspended ones do not count")
            << Subscriptions{held(1, 7, now - 1), held(2, 8, now + 1000, "Trial"),
                             heldWith(held(3, 9, now + 2000), [](auto &s) { s.status = 4; }), held(4, 10, now + hourMs)}
            << int(hourMs);
    }
    void eligibilityTimerInterval()
    {
        QFETCH(Subscriptions, subscriptions);
        QFETCH(int, expected);
        // An unarmed timer is an empty optional, shown here as -1, a value that cannot be mistaken
        // for a wait.
        QCOMPARE(StorePlans::eligibilityTimerInterval(subscriptions, now).value_or(-1), expected);
    }

private:
    // Takes the record by value and returns the changed copy, which lets a row build a variant in
    // place. It stands under plain private and not among the slots, so it is not run as a test.
    template <typename Change>
    static API::UserSubscribeItem heldWith(API::UserSubscribeItem item, Change change)
    {
        change(item);
        return item;
    }
};

// The tables need no window, so a QCoreApplication is enough. The moc include belongs here because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestStorePlans)
#include "tst_storeplans.moc"
