/*
 * Checks the document that tells the app how to label, colour and order subscription groups.
 * Parsing comes first: what is refused, what one group is stored as, and the lookup tables built
 * from it. Then a presentation object holding a document answers questions by group, plan, store
 * entry and locale, sorts subscriptions and is read from QML. Answers are compared as compact JSON
 * text, so a missing or additional member shows up. The documents come mostly from
 * PresentationDocuments, and the expected values rest on their content.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QtTest>

#include "api/userSubscribeItem.h"
#include "network/remoteConfig.h"
#include "presentationDocuments.h"
#include "subscription/subscriptionPresentation.h"
#include "testProfile.h"

namespace {

// Goes through QJsonObject so that the member order is fixed and the map can be compared with a
// canonical() string.
QString compact(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The same JSON in the form compact() gives (members sorted, numbers shortest).
QString canonical(const char *json)
{
    return QString::fromUtf8(QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact));
}

// Holds both vip_trial and trial with different orders, 22 and 30, so a result shows which was
// used. It has no free or vip group, which leaves the built-in ranks visible for other plans.
const QByteArray kTrialDocument = R"({"groups":{)"
            R"("vip_trial":{"order":22,"badge_name":{"en":"Gift"}},)"
            R"("trial":{"order":30,"name":{"en":"Trial"}}}})";

// Short form of a subscription for the sorting rows. It is filled by position in braces, so adding
// or moving a field changes the meaning of each row below.
struct Item
{
    qint64 id;
    QString plan;
    bool tryOut;
    qint64 expire;
    int status;
    qint64 order;
    qint64 created;
    int subscribeId;
    int label = 0; // reported instead of id when set
};

// The plan's id is written both as a number and as text, to keep the two in step. user_id serves
// as a marker: it carries the item's id, or its label, through the sort so that the resulting
// order can be read back.
API::UserSubscribeItem makeItem(const Item &spec)
{
    API::UserSubscribeItem item;
    item.id = spec.id;
    item.subscribe.name = spec.plan;
    item.is_try_out = spec.tryOut;
    item.expire_time = spec.expire;
    item.status = spec.status;
    item.order_id = spec.order;
    item.created_at = spec.created;
    item.subscribe_id = spec.subscribeId;
    item.subscribe_id_string = QString::number(spec.subscribeId);
    item.user_id = spec.label ? spec.label : int(spec.id);
    return item;
}

using Items = QList<Item>;
using Ids = QList<int>;

} // namespace

// Lets the list be used as a test data column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Items)

class TestSubscriptionPresentation : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    // Never refreshed: these cases hold documents given to them directly.
    std::unique_ptr<RemoteConfig> config;

    // Gives a presentation with the document applied, or null if the document was refused, which
    // callers check before use. An empty document means that none is applied, so the object stays
    // in its initial state.
    std::unique_ptr<SubscriptionPresentation> holding(const QByteArray &document)
    {
        auto presentation = std::make_unique<SubscriptionPresentation>(*config);
        if (!document.isEmpty() && !presentation->applyDocument(document))
            return nullptr;
        return presentation;
    }

private slots:
    void initTestCase()
    {
        config = std::make_unique<RemoteConfig>();
        // holding() accepts an empty document without complaint, so a sample that failed to load
        // is caught here rather than in confusing mismatches later.
        QVERIFY(!PresentationDocuments::full().isEmpty());
    }

    // One row for each document of the shared list, under the name it has there.
    void rejected_data()
    {
        QTest::addColumn<QByteArray>("body");
        for (const PresentationDocuments::Named &row : PresentationDocuments::rejected())
            QTest::newRow(row.name) << row.body;
    }

    void rejected()
    {
        QFETCH(QByteArray, body);
        QVERIFY(!SubscriptionPresentation::parsePresentation(body).has_value());
    }

    // The limit is inclusive and counts bytes: 262144, which is 256 * 1024, is accepted and one
    // more is refused. The size of the padded document is checked first, so that the test really
    // sits on the edge.
    void sizeLimit()
    {
        const QByteArray atLimit = PresentationDocuments::padded(262144);
        QCOMPARE(atLimit.size(), 262144);
        QVERIFY(SubscriptionPresentation::parsePresentation(atLimit).has_value());
        QVERIFY(!SubscriptionPresentation::parsePresentation(PresentationDocuments::padded(262145)).has_value());
    }

    // What one group is stored as.
    void storedEntry_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QString>("entry");

        // 1e2 is a whole number in another spelling and is stored as 100.
        QTest::newRow("order in exponent form") << QByteArray(R"({"groups":{"a":{"order":1e2}}})") << "a"
                                                << canonical(R"({"order":100})");
        // The entry of "b" is not looked at, but the document must be accepted with the largest
        // int in it as well as the smallest.
        QTest::newRow("order at the int bounds")
            << QByteArray(R"({"groups":{"a":{"order":-2147483648},"b":{"order":2147483647}}})") << "a"
            << canonical(R"({"order":-2147483648})");
        // A plain color string fills both modes, and the digits are stored in capitals.
        QTest::newRow("color string for both modes") << QByteArray("{\"groups\":{\"a\":{\"color\":\"#a1b2c3\"}}}") << "a"
                                                     << canonical("{\"color\":{\"dark\":\"#A1B2C3\",\"light\":\"#A1B2C3\"}}");
        // The single-mode key wins over the plain string for its own mode: dark becomes #000000
        // and light keeps #A1B2C3.
        QTest::newRow("color_dark overrides dark only")
            << QByteArray("{\"groups\":{\"a\":{\"color\":\"#a1b2c3\",\"color_dark\":\"#000000\"}}}") << "a"
            << canonical("{\"color\":{\"dark\":\"#000000\",\"light\":\"#A1B2C3\"}}");
        // A mode that isn't given stays absent instead of being copied from the other one.
        QTest::newRow("color_light alone") << QByteArray("{\"groups\":{\"a\":{\"color_light\":\"#abcdef\"}}}") << "a"
                                           << canonical("{\"color\":{\"light\":\"#ABCDEF\"}}");
        QTest::newRow("color object with one mode") << QByteArray("{\"groups\":{\"a\":{\"color\":{\"dark\":\"#0a0b0c\"}}}}")
                                                    << "a" << canonical("{\"color\":{\"dark\":\"#0A0B0C\"}}");
        // Here the object wins: its dark #111111 replaces the #222222 of color_dark, while light,
        // which the object lacks, keeps #333333 from color_light.
        QTest::newRow("color object applied after color_dark")
            << QByteArray("{\"groups\":{\"a\":{\"color\":{\"dark\":\"#111111\"},\"color_dark\":\"#222222\",\"color_light\":\"#333333\"}}}")
            << "a" << canonical("{\"color\":{\"dark\":\"#111111\",\"light\":\"#333333\"}}");
        // Group ids and language tags are trimmed and lower-cased, and an underscore becomes a
        // hyphen: " zh_CN " is stored as "zh-cn". The texts are trimmed but keep their case.
        QTest::newRow("translations normalised")
            << QByteArray(R"({"groups":{" Vip ":{"name":{" zh_CN ":"  会员 ","EN":"VIP"}}}})") << "vip"
            << canonical(R"({"name":{"en":"VIP","zh-cn":"会员"}})");
        QTest::newRow("emoji kept as written") << QByteArray(R"({"groups":{"a":{"emoji":"⭐"}}})") << "a"
                                               << canonical(R"({"emoji":"⭐"})");
        // One visible emoji made of several code points, which must come through whole.
        QTest::newRow("keycap emoji") << QByteArray("{\"groups\":{\"a\":{\"emoji\":\"1\xEF\xB8\x8F\xE2\x83\xA3\"}}}") << "a"
                                      << canonical("{\"emoji\":\"1\xEF\xB8\x8F\xE2\x83\xA3\"}");
        QTest::newRow("unknown keys ignored") << QByteArray(R"({"v":1,"groups":{"a":{"order":1,"title":"x"}}})") << "a"
                                              << canonical(R"({"order":1})");
        // Plan names become trimmed lower-case keys, but the id list is kept as written, with the
        // spaces in " 12 ".
        QTest::newRow("plan lists stored")
            << QByteArray(R"({"groups":{"a":{"order":1,"plan_names":{" Month ":{"EN":"M"}},"plan_ids":[" 12 "],)"
            R"("plan_name_translations":{"MONTH":{"en":"M"}}}}})")
            << "a"
            << canonical(R"({"order":1,"plan_ids":[" 12 "],"plan_name_translations":{"month":{"en":"M"}},)"
            R"("plan_names":{"month":{"en":"M"}}})");
    }

    void storedEntry()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, groupId);
        QFETCH(QString, entry);
        const std::optional<ParsedPresentation> parsed = SubscriptionPresentation::parsePresentation(body);
        QVERIFY(parsed.has_value());
        // The lookup uses the normalised id. A group that is missing would compare as "{}" and
        // fail the row.
        QCOMPARE(compact(parsed->groups.value(groupId).toObject()), entry);
    }

    // Two name tables with different reach: groupKeyByName knows group ids as well as plan names,
    // while groupKeyByStoreName knows plan names alone. "trial" and "free" are therefore missing
    // from the second, and "vip" is in it because a plan has that name too.
    void tables()
    {
        const std::optional<ParsedPresentation> parsed =
            SubscriptionPresentation::parsePresentation(PresentationDocuments::full());
        QVERIFY(parsed.has_value());
        QCOMPARE(parsed->groups.keys(), (QStringList{"badge", "bare", "free", "svip", "trial", "vip"}));

        const QHash<QString, QString> byName{{"badge", "badge"},    {"bare", "bare"},     {"free", "free"},
                                             {"svip", "svip"},      {"trial", "trial"},   {"vip", "vip"},
                                             {"svip plus", "svip"}, {"vip month", "vip"}, {"badge plan", "badge"},
                                             {"bare plan", "bare"}};
        QCOMPARE(parsed->groupKeyByName, byName);
        const QHash<QString, QString> byStoreName{{"svip plus", "svip"}, {"vip month", "vip"}, {"vip", "vip"},
                                                  {"badge plan", "badge"}, {"bare plan", "bare"}};
        QCOMPARE(parsed->groupKeyByStoreName, byStoreName);
        // Several plan ids may lead to the same group, as 7 and 8 do.
        const QHash<QString, QString> byPlanId{{"12", "svip"}, {"7", "vip"}, {"8", "vip"}};
        QCOMPARE(parsed->groupKeyByPlanId, byPlanId);
        QCOMPARE(parsed->planNameTranslations.keys().size(), 2);
        QCOMPARE(compact(parsed->planNameTranslations.value("vip month")), canonical(R"({"en":"VIP monthly","zh-tw":"VIP 月付"})"));
    }

    // The revision and the changed signal move together, and just when the stored groups differ.
    // The steps follow one object through a first document, an equal one, two refused ones and a
    // real change.
    void applyDocument()
    {
        const auto presentation = holding({});
        QSignalSpy changes(presentation.get(), &SubscriptionPresentation::changed);

        QVERIFY(presentation->applyDocument(PresentationDocuments::full()));
        QCOMPARE(presentation->revision(), 1);
        QCOMPARE(changes.size(), 1);

        // The same groups in another spelling change nothing visible.
        QJsonObject reordered = QJsonDocument::fromJson(PresentationDocuments::full()).object();
        // An unknown top-level key and another layout are accepted, so the call returns true, but
        // the revision stays at 1.
        reordered.insert("version", 4);
        QVERIFY(presentation->applyDocument(QJsonDocument(reordered).toJson(QJsonDocument::Indented)));
        QCOMPARE(presentation->revision(), 1);
        QCOMPARE(changes.size(), 1);

        // Kept to show that a refused document leaves the earlier one in use.
        const QVariantMap held = presentation->group("svip", "en");
        QVERIFY(!presentation->applyDocument(PresentationDocuments::rejected().constFirst().body));
        // An order given as text is not converted; it makes the whole document invalid.
        QVERIFY(!presentation->applyDocument(R"({"groups":{"svip":{"order":"1"}}})"));
        QCOMPARE(presentation->revision(), 1);
        QCOMPARE(presentation->group("svip", "en"), held);

        QVERIFY(presentation->applyDocument(kTrialDocument));
        QCOMPARE(presentation->revision(), 2);
        QCOMPARE(changes.size(), 2);
        // A new document replaces the old one and is not merged into it, so svip is gone.
        QVERIFY(presentation->group("svip", "en").isEmpty());
    }

    // The rows fix the order in which languages are tried: the exact tag, then related ones, then
    // English, then an empty text.
    void textForLocale_data()
    {
        QTest::addColumn<QString>("translations");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        // Each text equals its own tag, so the result names the entry that was picked.
        const QString all = R"({"en":"en","zh":"zh","zh-cn":"zh-cn","zh-tw":"zh-tw","zh-hk":"zh-hk","zh-sg":"zh-sg"})";
        const QString english = R"({"en":"English","zh-cn":"简体"})";

        QTest::newRow("exact tag") << all << "zh-HK" << "zh-hk";
        // The requested locale is normalised like the stored tags: trimmed, lower-cased and with a
        // hyphen, " zh_TW " finds "zh-tw".
        QTest::newRow("underscore and case") << R"({"zh-tw":"繁體","en":"English"})" << " zh_TW " << "繁體";
        QTest::newRow("zh takes zh-cn before en") << R"({"en":"en","zh-cn":"zh-cn"})" << "zh" << "zh-cn";
        QTest::newRow("zh-Hans to zh-cn") << all << "zh-Hans-CN" << "zh-cn";
        QTest::newRow("zh-Hant to zh-tw") << R"({"zh-tw":"zh-tw","zh-cn":"zh-cn","zh":"zh"})" << "zh-Hant" << "zh-tw";
        // Simplified Chinese is no substitute for Traditional: with zh-cn and en on offer, the
        // English text is taken.
        QTest::newRow("zh-Hant never takes zh-cn") << english << "zh-Hant" << "English";
        QTest::newRow("zh-Hant takes zh") << R"({"zh":"zh","zh-cn":"zh-cn","en":"en"})" << "zh-Hant" << "zh";
        // Hong Kong and Macau fall back to the Taiwan text when they have none of their own, ahead
        // of zh-cn.
        QTest::newRow("zh_HK to zh-tw") << R"({"zh-tw":"zh-tw","zh-cn":"zh-cn"})" << "zh_HK" << "zh-tw";
        QTest::newRow("zh-MO to zh-tw") << R"({"zh-tw":"zh-tw","zh-cn":"zh-cn"})" << "zh-MO" << "zh-tw";
        // Singapore without its own text goes to the plain zh entry, although zh-cn is there as
        // well.
        QTest::newRow("zh-SG to zh, not zh-cn") << R"({"zh":"zh","zh-cn":"zh-cn"})" << "zh-SG" << "zh";
        QTest::newRow("primary language") << R"({"fr":"Français","en":"English"})" << "fr-CA" << "Français";
        QTest::newRow("English last") << english << "de-DE" << "English";
        QTest::newRow("empty locale ends at en") << english << "" << "English";
        QTest::newRow("nothing fits") << R"({"fr":"Français"})" << "de" << "";
        // A number under the right tag doesn't end the search; it goes on to English.
        QTest::newRow("non-text values skipped") << R"({"de":5,"en":"English"})" << "de" << "English";
    }

    void textForLocale()
    {
        QFETCH(QString, translations);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(presentationTextForLocale(QJsonDocument::fromJson(translations.toUtf8()).object(), locale), text);
    }

    // group() accepts a group id or a route key starting with "group:", both without regard to
    // case. It does not look up plan names.
    void group_data()
    {
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("map");
        const QString svipEn = canonical("{\"label\":\"SVIP\",\"description\":\"Fastest routes\",\"emoji\":\"⭐\",\"order\":5,"
            "\"color\":{\"light\":\"#A1B2C3\",\"dark\":\"#000000\"}}");

        QTest::newRow("route group key") << "group:svip" << "en" << svipEn;
        QTest::newRow("route group key in capitals") << "GROUP:SVIP" << "en" << svipEn;
        // Spaces are trimmed around the whole key but not after the prefix, so " svip" matches no
        // group.
        QTest::newRow("space after the colon") << "group: svip" << "en" << "{}";
        QTest::newRow("section name with spaces") << " VIP " << "zh"
                                                  << canonical("{\"label\":\"会员\",\"order\":10,\"color\":{\"light\":\"#FFCC00\"}}");
        // Each text falls back by itself: the label has a Traditional version, while the
        // description has none and comes in English.
        QTest::newRow("traditional Chinese") << "svip" << "zh-Hant"
                                             << canonical("{\"label\":\"超級會員\",\"description\":\"Fastest routes\",\"emoji\":\"⭐\","
            "\"order\":5,\"color\":{\"light\":\"#A1B2C3\",\"dark\":\"#000000\"}}");
        QTest::newRow("simplified Chinese") << "svip" << "zh"
                                            << canonical("{\"label\":\"超级会员\",\"description\":\"最快线路\",\"emoji\":\"⭐\","
            "\"order\":5,\"color\":{\"light\":\"#A1B2C3\",\"dark\":\"#000000\"}}");
        // This group has a badge_name in Chinese, which plan() uses, but group() stays with the
        // name.
        QTest::newRow("name, not badge_name") << "badge" << "zh" << canonical(R"({"label":"Badge group"})");
        // The group exists, yet with no text and no other member to show the map is as empty as
        // for an unknown one.
        QTest::newRow("no text for the language") << "bare" << "en" << "{}";
        QTest::newRow("plan names are not groups") << "svip plus" << "en" << "{}";
        QTest::newRow("unknown") << "standard" << "en" << "{}";
    }

    void group()
    {
        QFETCH(QString, groupId);
        QFETCH(QString, locale);
        QFETCH(QString, map);
        const auto presentation = holding(PresentationDocuments::full());
        QVERIFY(presentation);
        QCOMPARE(compact(presentation->group(groupId, locale)), map);
    }

    // plan() tries the catalog id, then the name, then the tier. The rows let these three point to
    // different groups so that the map shows which one won.
    void plan_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("catalogId");
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("map");
        const QByteArray full = PresentationDocuments::full();
        const QString svip = canonical("{\"label\":\"SVIP Pass\",\"description\":\"Fastest routes\",\"emoji\":\"⭐\",\"order\":5,"
            "\"color\":{\"light\":\"#A1B2C3\",\"dark\":\"#000000\"}}");
        const QString vip = canonical("{\"label\":\"VIP\",\"order\":10,\"color\":{\"light\":\"#FFCC00\"}}");

        // The id 12 leads to svip, while both the name and the tier say vip. The label is "SVIP
        // Pass" here and "SVIP" from group(), because a plan shows the badge text.
        QTest::newRow("plan id first") << full << "VIP Month" << "12" << "vip" << "en" << svip;
        QTest::newRow("plan id with spaces") << full << "Other" << " 12 " << "free" << "en" << svip;
        // Ids are matched as text after trimming: "012" is not turned into 12, so the name
        // decides.
        QTest::newRow("plan id with a leading zero ignored") << full << "vip month" << "012" << "free" << "en" << vip;
        QTest::newRow("negative plan id ignored") << full << "VIP MONTH" << "-12" << "free" << "en" << vip;
        QTest::newRow("plan name") << full << " SVIP plus " << "0" << "free" << "en" << svip;
        // A group id works as a plan name here, unlike in storeGroup().
        QTest::newRow("group id as name") << full << "Trial" << "" << "free" << "en"
                                          << canonical(R"({"label":"Trial","emoji":"1️⃣","order":30})");
        // Neither the name nor the id 99 is listed, so the tier is used, again without regard to
        // case.
        QTest::newRow("tier last") << full << "Gift" << "99" << "FREE" << "zh"
                                   << canonical(R"({"label":"免费","order":60})");
        // The full document has no vip_trial group, so the tier falls back to trial with order 30.
        // The next row has such a group and gets its order 22.
        QTest::newRow("vip_trial falls back to trial") << full << "Gift" << "99" << "vip_trial" << "zh"
                                                       << canonical(R"({"label":"试用","emoji":"1️⃣","order":30})");
        QTest::newRow("vip_trial group when present") << kTrialDocument << "Gift" << "99" << "vip_trial" << "en"
                                                      << canonical(R"({"label":"Gift","order":22})");
        // The group is found, but a badge_name without a fitting language gives no label and does
        // not fall back to the group's name.
        QTest::newRow("badge_name without the language") << full << "Badge Plan" << "" << "" << "en" << "{}";
        QTest::newRow("badge_name in the language") << full << "Badge Plan" << "" << "" << "zh"
                                                    << canonical(R"({"label":"徽章"})");
        QTest::newRow("nothing matches") << full << "Gift" << "99" << "" << "en" << "{}";
        QTest::newRow("no document") << QByteArray() << "SVIP Plus" << "12" << "vip" << "en" << "{}";
    }

    void plan()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, name);
        QFETCH(QString, catalogId);
        QFETCH(QString, tier);
        QFETCH(QString, locale);
        QFETCH(QString, map);
        const auto presentation = holding(document);
        QVERIFY(presentation);
        QCOMPARE(compact(presentation->plan(name, catalogId, tier, locale)), map);
    }

    // storeGroup() looks up by plan id and then by plan name; there is no tier. The map carries
    // the group's id in addition, and a group that is found gets a label even when it has no text.
    void storeGroup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("catalogId");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("map");
        const QString vip = canonical("{\"id\":\"vip\",\"label\":\"VIP\",\"order\":10,\"color\":{\"light\":\"#FFCC00\"}}");

        QTest::newRow("by plan id") << "Anything" << "8" << "en" << vip;
        QTest::newRow("by plan name") << " vip MONTH" << "" << "en" << vip;
        // "VIP" is found because a plan has that name, not because the group does; the next row
        // shows that a group id alone isn't enough.
        QTest::newRow("plan named like its own group") << "VIP" << "" << "en" << vip;
        QTest::newRow("group id is no plan name") << "Trial" << "" << "en" << "{}";
        QTest::newRow("unlisted plan") << "Weekly" << "99" << "en" << "{}";
        // Without any text the id serves as the label, so the entry still has something to show.
        // plan() would return an empty map instead.
        QTest::newRow("group without texts") << "Bare Plan" << "" << "en" << canonical(R"({"id":"bare","label":"bare"})");
        QTest::newRow("badge text in the language") << "Badge Plan" << "" << "zh-CN"
                                                    << canonical(R"({"id":"badge","label":"徽章"})");
        QTest::newRow("badge group falls back to its id") << "Badge Plan" << "" << "en"
                                                          << canonical(R"({"id":"badge","label":"badge"})");
    }

    void storeGroup()
    {
        QFETCH(QString, name);
        QFETCH(QString, catalogId);
        QFETCH(QString, locale);
        QFETCH(QString, map);
        const auto presentation = holding(PresentationDocuments::full());
        QVERIFY(presentation);
        QCOMPARE(compact(presentation->storeGroup(name, catalogId, locale)), map);
    }

    // Names are looked up trimmed and lower-cased, in both the plan_names and the
    // plan_name_translations of the document.
    void storePlanName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");

        QTest::newRow("from plan_names") << "SVIP Plus" << "zh" << "超级会员 Plus";
        QTest::newRow("from plan_name_translations") << " vip month " << "zh-Hant" << "VIP 月付";
        // This plan has texts in English and Traditional Chinese. The locale "zh" doesn't take the
        // Traditional one and ends at English.
        QTest::newRow("English fallback") << "VIP Month" << "zh" << "VIP monthly";
        // The name comes back exactly as passed, outer spaces included, because normalising is
        // just for the lookup.
        QTest::newRow("no translations: name as passed") << "  Bare Plan " << "en" << "  Bare Plan ";
        QTest::newRow("unknown plan") << "Weekly" << "zh" << "Weekly";
    }

    void storePlanName()
    {
        QFETCH(QString, name);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        const auto presentation = holding(PresentationDocuments::full());
        QVERIFY(presentation);
        QCOMPARE(presentation->storePlanName(name, locale), text);
    }

    // The rows cover the sort keys from the strongest to the weakest: group rank, expiry, status,
    // order id, creation time, id. In most rows the earlier keys are equal, so that the one named
    // decides.
    void sortSubscriptions_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<Items>("items");
        QTest::addColumn<Ids>("order");
        const QByteArray none;
        const QByteArray full = PresentationDocuments::full();
        //                  id plan         tryOut expire status order created subscribeId
        const Item paid{1, "Pro", false, 0, 1, 5, 0, 3};
        // Same plan as the paid item; only the try-out flag makes it rank as a trial. The next
        // item is recognised as free by its plan name.
        const Item trial{2, "Pro", true, 0, 1, 5, 0, 3};
        const Item freePlan{3, "Free Pass", false, 0, 1, 5, 0, 3};

        QTest::newRow("default ranks") << none << Items{freePlan, trial, paid} << Ids{1, 2, 3};
        // Ranks come from the document: item 5 reaches svip with order 5 through its plan id 12,
        // item 4 reaches vip with 10 by name, item 6 is a try-out with 30 and item 7 is free with
        // 60.
        QTest::newRow("document order") << full
                                        << Items{{4, "VIP Month", false, 0, 1, 0, 0, 1}, {5, "Other", false, 0, 1, 0, 0, 12},
                                                 {6, "Gift", true, 0, 1, 0, 0, 1}, {7, "Free", false, 0, 1, 0, 0, 1}}
                                        << Ids{5, 4, 6, 7};
        // An expiry of 0 means no end and comes first, then the later date. Item 3 gives its time
        // in milliseconds and item 1 in seconds.
        QTest::newRow("no expiry first") << none
                                         << Items{{1, "Pro", false, 1700000000, 1, 0, 0, 1}, {2, "Pro", false, 0, 1, 0, 0, 1},
                                                  {3, "Pro", false, 1800000000000, 1, 0, 0, 1}}
                                         << Ids{2, 3, 1};
        // Both values are the same moment, so expiry ties and status decides. Compared as raw
        // numbers, item 1 would lie far behind for the wrong reason.
        QTest::newRow("seconds equal milliseconds") << none
                                                    << Items{{1, "Pro", false, 1700000000, 2, 0, 0, 1},
                                                             {2, "Pro", false, 1700000000000, 1, 0, 0, 1}}
                                                    << Ids{2, 1};
        // Status is compared before order and creation time: item 1 has the higher values in both
        // and still comes second.
        QTest::newRow("active status") << none
                                       << Items{{1, "Pro", false, 0, 3, 9, 9, 1}, {2, "Pro", false, 0, 1, 0, 0, 1}}
                                       << Ids{2, 1};
        // An order id above 0 marks a paid order and goes first, even against a newer item without
        // one.
        QTest::newRow("paid order") << none
                                    << Items{{1, "Pro", false, 0, 1, 0, 9, 1}, {2, "Pro", false, 0, 1, 7, 0, 1}}
                                    << Ids{2, 1};
        // Items 1 and 4 have no usable creation time. 0 still sorts ahead of -5, although the
        // greater id of item 4 would win a tie.
        QTest::newRow("newer first, unset created last")
            << none
            << Items{{1, "Pro", false, 0, 1, 1, 0, 1}, {2, "Pro", false, 0, 1, 1, 1600000000, 1},
                     {3, "Pro", false, 0, 1, 1, 1700000000000, 1}, {4, "Pro", false, 0, 1, 1, -5, 1}}
            << Ids{3, 2, 1, 4};
        // The two times are equal after conversion, which leaves the id as the last key, the
        // greater one first.
        QTest::newRow("created seconds equal milliseconds, greater id")
            << none << Items{{1, "Pro", false, 0, 1, 1, 1700000000, 1}, {2, "Pro", false, 0, 1, 1, 1700000000000, 1}}
            << Ids{2, 1};
        // Every sort key is equal here, the id too, so just the labels tell the items apart. The
        // input order must survive, which needs a stable sort.
        QTest::newRow("identical items keep their order")
            << none << Items{{8, "Pro", false, 0, 1, 1, 1, 1, 1}, {8, "Pro", false, 0, 1, 1, 1, 1, 2}, {8, "Pro", false, 0, 1, 1, 1, 1, 3}}
            << Ids{1, 2, 3};
    }

    void sortSubscriptions()
    {
        QFETCH(QByteArray, document);
        QFETCH(Items, items);
        QFETCH(Ids, order);
        const auto presentation = holding(document);
        QVERIFY(presentation);
        std::vector<API::UserSubscribeItem> list;
        for (const Item &item : items)
            list.push_back(makeItem(item));
        presentation->sortSubscriptions(list);
        Ids sorted;
        // The sort works in place; the markers set by makeItem() are read back in the new order.
        for (const API::UserSubscribeItem &item : list)
            sorted.append(item.user_id);
        QCOMPARE(sorted, order);
    }

    // The document has no entry for a paid or a free plan, so 20 and 40 are built in. The try-out
    // gets 22 from the vip_trial group, not 30 from trial.
    void defaultRanks()
    {
        const auto presentation = holding(kTrialDocument);
        QVERIFY(presentation);
        QCOMPARE(presentation->presentationOrderRank(makeItem({1, "Pro", false, 0, 1, 0, 0, 1})), 20);
        QCOMPARE(presentation->presentationOrderRank(makeItem({1, "Pro", true, 0, 1, 0, 0, 1})), 22);
        QCOMPARE(presentation->presentationOrderRank(makeItem({1, "Free", false, 0, 1, 0, 0, 1})), 40);
    }

    // Pages read the object through its context property.
    void fromQml()
    {
        // Declared before the engine, so it is destroyed after it and the context property doesn't
        // outlive its object.
        const auto presentation = holding({});
        QQmlEngine engine;
        engine.rootContext()->setContextProperty("subscriptionPresentation", presentation.get());
        // Joins one value from each call into a single string. The "-" stands in for a missing
        // label, and the empty object keeps the color lookup from failing when there is no color.
        QQmlExpression label(engine.rootContext(), nullptr,
                             "subscriptionPresentation.revision + ':' + "
                             "(subscriptionPresentation.group('group:SVIP', 'zh').label || '-') + ':' + "
                             "subscriptionPresentation.storePlanName('SVIP Plus', 'zh') + ':' + "
                             "(subscriptionPresentation.storeGroup('Bare Plan', '', 'en').label || '-') + ':' + "
                             "(subscriptionPresentation.plan('', '12', 'vip', 'zh').color || {}).dark");
        // With no document the revision is 0, the plan name comes back as passed and the other
        // answers are empty.
        QCOMPARE(label.evaluate().toString(), QString("0:-:SVIP Plus:-:undefined"));
        QVERIFY(presentation->applyDocument(PresentationDocuments::full()));
        // The same expression is evaluated again after the document is applied, so each part now
        // shows its value and the revision is 1.
        QCOMPARE(label.evaluate().toString(), QString("1:超级会员:超级会员 Plus:bare:#000000"));
        QVERIFY(!label.hasError());
        // Checks just that QML can see the method; the test doesn't call it.
        QQmlExpression ensure(engine.rootContext(), nullptr, "typeof subscriptionPresentation.ensureLoaded");
        QCOMPARE(ensure.evaluate().toString(), QString("function"));
    }
};

QTEST_GUILESS_MAIN(TestSubscriptionPresentation)
#include "tst_subscriptionpresentation.moc"
