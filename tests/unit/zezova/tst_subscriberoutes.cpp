/*
 * Checks the zezova route helpers as a Qt Test program, from raw tag text to sorted picker nodes.
 * A tag such as "HK-VIP 01" is parsed into a cluster and a group, the pair is encoded as a key,
 * and filters, matching and node building all work on that same split. Slots ending in _data fill
 * a table and the slot of the same name runs once per row, so a new case is usually just a new
 * row. The later slots cover country codes, subscription values, backend replies and the flag
 * pictures, and the slots share no state.
 */
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QtTest>

#include "testProfile.h"
#include "zezova/countryCatalogue.h"
#include "zezova/pickerNodes.h"
#include "zezova/routeTag.h"
#include "zezova/routeTagFilters.h"
#include "zezova/subscriptionRules.h"

namespace {

// Builds the versioned key by hand from literal JSON instead of calling encodeRouteGroupKey, so
// the expected values do not depend on the encoder and malformed payloads can be made too. The
// payload is URL-safe base64 without "=", which is plain ASCII, so fromLatin1 loses nothing.
QString versionedKey(const QByteArray &json)
{
    return QStringLiteral("[[route-group:v1]]")
        + QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// "name/count/hasVip/enabled/groupOrder" of each node, for compact comparisons.
QStringList describe(const QVariantList &nodes)
{
    // Input order is kept, so comparing the result checks the sorting as well as the contents. A
    // missing field does not fail here: it reads as an empty text, 0 or "-", and a missing
    // groupOrder would look like the 0 of the vip group.
    QStringList out;
    for (const QVariant &value : nodes) {
        const QVariantMap node = value.toMap();
        // Two HK-VIP tags give "HK|vip|2|vip|0": cluster, groupId, count, VIP mark, groupOrder.
        // The two-string arg fills %1 and %2 together, then each later arg fills the lowest marker
        // left, so the calls must stay in this order.
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(node.value("cluster").toString(), node.value("groupId").toString())
                   .arg(node.value("count").toInt())
                   .arg(node.value("hasVip").toBool() ? "vip" : "-")
                   .arg(node.value("groupOrder").toInt());
    }
    return out;
}

} // namespace

// Route tags, route-group keys, the tier filters, the picker's node lists and the country
// catalogue: pure functions, checked against tables.
class TestSubscribeRoutes : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void parseTag_data()
    {
        // The column types must be exactly those named in QFETCH, or the test aborts at run time.
        // Bare string literals in the rows are stored as QString.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("cluster");
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("translationKey");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("supported");

        const QString freeKey = versionedKey(R"(["JP","free"])");
        QTest::newRow("vip numbered") << "HK-VIP 01" << "HK" << "vip" << "VIP" << "vip_premium_route" << "HK::vip" << true;
        QTest::newRow("vip dash number") << "HK-VIP-2" << "HK" << "vip" << "VIP" << "vip_premium_route" << "HK::vip" << true;
        QTest::newRow("vip underscore") << "HK-vip_03" << "HK" << "vip" << "VIP" << "vip_premium_route" << "HK::vip" << true;
        QTest::newRow("vip glued") << "HK-VIP2" << "HK" << "vip" << "VIP" << "vip_premium_route" << "HK::vip" << true;
        QTest::newRow("no dash") << "HK" << "HK" << "standard" << "Standard" << "vip_standard_route" << "HK::standard" << true;
        QTest::newRow("trailing dash") << "HK-" << "HK" << "standard" << "Standard" << "vip_standard_route" << "HK::standard" << true;
        QTest::newRow("digits only") << "HK-07" << "HK" << "standard" << "Standard" << "vip_standard_route" << "HK::standard" << true;
        // The trailing number and its separator are cut from the group, which is then folded to
        // lower case for the groupId while the label keeps the case of the tag. "Gaming_2" and
        // "gaming 3" therefore share one key but have different labels.
        QTest::newRow("named group") << "US-Gaming_2" << "US" << "group:gaming" << "Gaming" << ""
                                     << versionedKey(R"(["US","group:gaming"])") << false;
        QTest::newRow("named group lower") << "US-gaming 3" << "US" << "group:gaming" << "gaming" << ""
                                           << versionedKey(R"(["US","group:gaming"])") << false;
        QTest::newRow("free numbered") << "JP-Free 1" << "JP" << "free" << "Free Route" << "auto_free_route" << freeKey << true;
        QTest::newRow("free lower") << "JP-free" << "JP" << "free" << "Free Route" << "auto_free_route" << freeKey << true;
        // The free marker is looked for in the whole tag, cluster included, and beats VIP.
        // "Freeport-VIP" is thus a free route, while its cluster is still split off at the dash as
        // "Freeport".
        QTest::newRow("free in cluster") << "Freeport-VIP" << "Freeport" << "free" << "Free Route" << "auto_free_route"
                                         << versionedKey(R"(["Freeport","free"])") << true;
        // Blanks around both halves are trimmed. SVIP has no short "::" form: it is a named group,
        // though unlike the other named groups in this table it counts as supported.
        QTest::newRow("svip spaced") << " SG - SVIP " << "SG" << "group:svip" << "SVIP" << ""
                                     << versionedKey(R"(["SG","group:svip"])") << true;
        QTest::newRow("residential") << "US-Residential" << "US" << "group:residential" << "Residential" << ""
                                     << versionedKey(R"(["US","group:residential"])") << false;
        // With nothing but blanks before the dash there is no cluster, and then every field and
        // the key are empty, even though the tag says VIP.
        QTest::newRow("no cluster") << "-VIP" << "" << "" << "" << "" << "" << false;
        QTest::newRow("blank cluster") << "   -VIP" << "" << "" << "" << "" << "" << false;
        QTest::newRow("empty") << "" << "" << "" << "" << "" << "" << false;
        QTest::newRow("en dash is no separator") << "HK\u2013VIP" << "HK\u2013VIP" << "standard" << "Standard"
                                                 << "vip_standard_route" << "HK\u2013VIP::standard" << true;
        // A control character does not stop the parsing: the tab row still yields HK and vip, and
        // a key. Only isSupportedRouteTag turns the tag down, so a parsed cluster alone does not
        // tell that a tag is usable.
        QTest::newRow("tab") << "HK-VIP\t1" << "HK" << "vip" << "VIP" << "vip_premium_route" << "HK::vip" << false;
        QTest::newRow("line break") << "HK\n-VIP" << "HK" << "vip" << "VIP" << "vip_premium_route" << "HK::vip" << false;
        // The split is at the first dash, which leaves "VIP-VIP 2" as the group. Without its
        // number that is "VIP-VIP", not plain VIP, so it becomes an unsupported named group.
        QTest::newRow("vip-vip") << "DE-VIP-VIP 2" << "DE" << "group:vip-vip" << "VIP-VIP" << ""
                                 << versionedKey(R"(["DE","group:vip-vip"])") << false;
    }

    void parseTag()
    {
        QFETCH(QString, tag);
        QFETCH(QString, cluster);
        QFETCH(QString, groupId);
        QFETCH(QString, label);
        QFETCH(QString, translationKey);
        QFETCH(QString, key);
        QFETCH(bool, supported);
        const ParsedRouteTag parsed = parseRouteTag(tag);
        QCOMPARE(parsed.cluster, cluster);
        QCOMPARE(parsed.groupId, groupId);
        QCOMPARE(parsed.groupLabel, label);
        QCOMPARE(parsed.groupTranslationKey, translationKey);
        QCOMPARE(routeGroupKeyForTag(tag), key);
        QCOMPARE(isSupportedRouteTag(tag), supported);

        const QVariantMap map = routeGroupMapForTag(tag);
        // A tag without a cluster gives an empty map, not a map of empty fields. Otherwise
        // "clusterKey" holds the full key, such as "HK::vip", and not the cluster alone, and
        // "section" repeats the groupId.
        if (cluster.isEmpty()) {
            QVERIFY(map.isEmpty());
        } else {
            QCOMPARE(map.size(), 5);
            QCOMPARE(map.value("clusterKey").toString(), key);
            QCOMPARE(map.value("groupId").toString(), groupId);
            QCOMPARE(map.value("section").toString(), groupId);
            QCOMPARE(map.value("groupLabel").toString(), label);
            QCOMPARE(map.value("groupTranslationKey").toString(), translationKey);
        }
        // Every key the encoder writes decodes back to the tag's cluster and group.
        if (!key.isEmpty()) {
            const DecodedRouteGroupKey decoded = decodeRouteGroupKey(key);
            QVERIFY(decoded.valid);
            QCOMPARE(decoded.cluster, cluster);
            QCOMPARE(decoded.groupId, groupId);
            // This also runs for rows with supported set to false, such as US-Gaming_2: matching
            // compares cluster and group and says nothing about support.
            QVERIFY(routeTagMatchesKey(key, tag));
        }
    }

    void encodedForm()
    {
        // The full text is spelled out to pin the format, since keys built on both sides by the
        // same rule could change together unnoticed. vip keeps the short form, and an empty
        // cluster gives no key at all.
        QCOMPARE(encodeRouteGroupKey("HK", "free"), QStringLiteral("[[route-group:v1]]WyJISyIsImZyZWUiXQ"));
        QCOMPARE(encodeRouteGroupKey("HK", "vip"), QStringLiteral("HK::vip"));
        QCOMPARE(encodeRouteGroupKey("", "vip"), QString());
        // SVIP counts as VIP-marked, but the free marker cancels the mark.
        QVERIFY(hasVipMarker("HK-SVIP 1"));
        QVERIFY(!hasVipMarker("HK-VIP Free"));
    }

    void decodeKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("cluster");
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<bool>("clusterOnly");

        QTest::newRow("vip form") << "HK::vip" << true << "HK" << "vip" << false;
        QTest::newRow("standard form") << "HK::standard" << true << "HK" << "standard" << false;
        // A key with neither "::" nor the version prefix names a whole cluster: groupId stays
        // empty and clusterOnly is set. The text is taken as it stands, so " HK " keeps its blanks
        // here, unlike the cluster of a tag.
        QTest::newRow("bare") << "HK" << true << "HK" << "" << true;
        QTest::newRow("bare keeps blanks") << " HK " << true << " HK " << "" << true;
        QTest::newRow("vip without cluster") << "::vip" << false << "" << "" << false;
        QTest::newRow("standard blank cluster") << "   ::standard" << false << "" << "" << false;
        QTest::newRow("empty") << "" << false << "" << "" << false;
        QTest::newRow("versioned free") << versionedKey(R"(["HK","free"])") << true << "HK" << "free" << false;
        // The decoder accepts vip in the versioned form although the encoder writes "HK::vip", so
        // decoding and encoding again need not give back the same text.
        QTest::newRow("versioned vip") << versionedKey(R"(["HK","vip"])") << true << "HK" << "vip" << false;
        QTest::newRow("versioned named") << versionedKey(R"(["US","group:gaming"])") << true << "US" << "group:gaming"
                                         << false;
        // The 13 bytes of this JSON would normally be padded with exactly "==", so this is
        // well-formed base64, yet it is rejected: the payload must be written without padding.
        QTest::newRow("padding") << versionedKey(R"(["HK","free"])") + "==" << false << "" << "" << false;
        // The third byte, "?", is 0x3F; its low six bits are 63, which is "/" in the standard
        // alphabet and "_" in the URL-safe one. The 14 bytes also end in one "=" here.
        QTest::newRow("standard alphabet")
            << "[[route-group:v1]]" + QString::fromLatin1(QByteArray(R"(["?>?","free"])").toBase64()) << false << ""
            << "" << false;
        // 13 bytes are 104 bits, but 18 characters carry 108, so four bits are left over. The
        // final "Q" is 010000 with those four at zero; "R" is 010001 and sets one. A lenient
        // decoder would read the same JSON from both, giving two spellings of one key.
        QTest::newRow("non-zero trailing bits") << "[[route-group:v1]]WyJISyIsImZyZWUiXR" << false << "" << ""
                                                << false;
        // Valid JSON with the right contents, refused for its one blank: the payload has to be in
        // the compact spelling the encoder writes.
        QTest::newRow("spaced json") << versionedKey(R"(["HK", "free"])") << false << "" << "" << false;
        QTest::newRow("three elements") << versionedKey(R"(["HK","free","x"])") << false << "" << "" << false;
        QTest::newRow("number") << versionedKey(R"(["HK",1])") << false << "" << "" << false;
        QTest::newRow("empty cluster") << versionedKey(R"(["","free"])") << false << "" << "" << false;
        // The versioned form takes only normalised parts: a cluster without outer blanks and, for
        // named groups, a name that is not empty, is already in lower case and has no leading
        // blank.
        QTest::newRow("padded cluster") << versionedKey(R"([" HK","free"])") << false << "" << "" << false;
        QTest::newRow("group prefix alone") << versionedKey(R"(["HK","group:"])") << false << "" << "" << false;
        QTest::newRow("group not folded") << versionedKey(R"(["HK","group:Gaming"])") << false << "" << "" << false;
        QTest::newRow("group spaced") << versionedKey(R"(["HK","group: x"])") << false << "" << "" << false;
        QTest::newRow("unknown group") << versionedKey(R"(["HK","gold"])") << false << "" << "" << false;
        // An unknown version is refused and does not fall through to the bare form, where the
        // whole text would pass for a cluster name.
        QTest::newRow("other version") << "[[route-group:v2]]HK" << false << "" << "" << false;
        QTest::newRow("empty payload") << "[[route-group:v1]]" << false << "" << "" << false;
    }

    void decodeKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QFETCH(QString, cluster);
        QFETCH(QString, groupId);
        QFETCH(bool, clusterOnly);
        const DecodedRouteGroupKey decoded = decodeRouteGroupKey(key);
        QCOMPARE(decoded.valid, valid);
        QCOMPARE(decoded.cluster, cluster);
        QCOMPARE(decoded.groupId, groupId);
        QCOMPARE(decoded.clusterOnly, clusterOnly);
        // An invalid key reports no cluster, just as the decoded struct leaves its fields empty.
        QCOMPARE(clusterOfRouteGroupKey(key), valid ? cluster : QString());
    }

    void keyMatching_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("matches");

        QTest::newRow("bare matches vip") << "HK" << "HK-VIP 1" << true;
        QTest::newRow("bare matches free") << "HK" << "HK-Free" << true;
        QTest::newRow("bare matches standard") << "HK" << "HK" << true;
        // Cluster comparison is exact, while group names are folded to lower case before they are
        // compared.
        QTest::newRow("bare is case-sensitive") << "hk" << "HK-VIP" << false;
        QTest::newRow("vip key, vip tag") << "HK::vip" << "HK-VIP 2" << true;
        QTest::newRow("vip key, standard tag") << "HK::vip" << "HK-01" << false;
        QTest::newRow("other cluster") << "HK::vip" << "JP-VIP" << false;
        QTest::newRow("free key") << versionedKey(R"(["JP","free"])") << "JP-Free 1" << true;
        QTest::newRow("invalid key") << "::vip" << "HK-VIP" << false;
        QTest::newRow("tag without cluster") << "HK" << "-VIP" << false;
    }

    void keyMatching()
    {
        QFETCH(QString, key);
        QFETCH(QString, tag);
        QFETCH(bool, matches);
        QCOMPARE(routeTagMatchesKey(key, tag), matches);
    }

    void tierFilter_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("tier");
        QTest::addColumn<bool>("svip");
        QTest::addColumn<QStringList>("expected");

        // A VIP plan takes one class of tags, not the sum of them. With svip set the SVIP tags win
        // and plain VIP is the fallback; without it SVIP tags are left out, plain VIP comes first
        // and standard routes are the fallback. Free routes are not used as a fallback, so a list
        // of free tags alone gives nothing.
        const QStringList mixed{"HK-SVIP 1", "HK-VIP 1", "JP-VIP"};
        QTest::newRow("svip plan") << mixed << "vip" << true << QStringList{"HK-SVIP 1"};
        QTest::newRow("vip plan") << mixed << "vip" << false << QStringList{"HK-VIP 1", "JP-VIP"};
        QTest::newRow("svip plan without svip tags") << QStringList{"HK-VIP 1", "HK"} << "vip" << true
                                                     << QStringList{"HK-VIP 1"};
        QTest::newRow("vip plan, standard only") << QStringList{"HK-01", "JP"} << "vip" << false
                                                 << QStringList{"HK-01", "JP"};
        QTest::newRow("vip plan, free only") << QStringList{"HK-Free", "JP-free 2"} << "vip" << false << QStringList{};
        // The svip flag has no effect on a trial: HK-SVIP is dropped and the standard tag is used.
        QTest::newRow("trial never svip") << QStringList{"HK-SVIP", "HK"} << "vip_trial" << true << QStringList{"HK"};
        QTest::newRow("free plan") << QStringList{"HK-Free 1", "US-VIP"} << "free" << false << QStringList{"HK-Free 1"};
        QTest::newRow("free plan ignores svip") << QStringList{"HK-SVIP", "HK-Free"} << "free" << true
                                                << QStringList{"HK-Free"};
        QTest::newRow("duplicates once") << QStringList{"HK-VIP 1", "HK-VIP 1"} << "vip" << false
                                         << QStringList{"HK-VIP 1"};
        // HK-VIP with a tab parses as vip but is not a supported tag, so JP-VIP is left alone.
        QTest::newRow("control character left out") << QStringList{"HK-VIP\t1", "JP-VIP"} << "vip" << false
                                                     << QStringList{"JP-VIP"};
        QTest::newRow("named groups never") << QStringList{"US-Gaming", "US-Residential"} << "vip" << false
                                            << QStringList{};
        QTest::newRow("unknown tier") << QStringList{"HK-VIP"} << "gold" << false << QStringList{};
        QTest::newRow("tier id is exact") << QStringList{"HK-VIP"} << "VIP" << false << QStringList{};
    }

    void tierFilter()
    {
        QFETCH(QStringList, tags);
        QFETCH(QString, tier);
        QFETCH(bool, svip);
        QFETCH(QStringList, expected);
        QCOMPARE(filterTagsForTier(tags, tier, svip), expected);
    }

    void freeMarkerFilter_data()
    {
        // The numbers are those of tierClass, where "vip_trial" gives 2. Class 1 keeps the tags
        // with the free marker in upper or lower case, classes 2 and 3 keep the others, and a
        // number outside 1 to 3 gives an empty list.
        QTest::addColumn<int>("tierClass");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("free") << 1 << QStringList{"HK-Free", "jp-FREE"};
        QTest::newRow("trial") << 2 << QStringList{"HK-VIP 1", "HK-VIP 1", "HK\t-VIP"};
        QTest::newRow("vip") << 3 << QStringList{"HK-VIP 1", "HK-VIP 1", "HK\t-VIP"};
        QTest::newRow("none") << 0 << QStringList{};
        QTest::newRow("out of range") << 4 << QStringList{};
    }

    void freeMarkerFilter()
    {
        QFETCH(int, tierClass);
        QFETCH(QStringList, expected);
        // Raw text only: duplicates and control characters stay.
        QCOMPARE(filterTagsByFreeMarker({"HK-VIP 1", "HK-Free", "HK-VIP 1", "jp-FREE", "HK\t-VIP"}, tierClass),
                 expected);
    }

    void availability()
    {
        // HK-VIP 2 passes because HK-VIP 1 puts HK with vip in the config; the trailing number
        // plays no part. HK-01 fails as HK has no standard route there, and JP-gaming 3 passes
        // because the group name is folded.
        const QStringList config{"HK-VIP 1", "JP-Gaming"};
        // The group must exist in the config, the cluster alone is not enough; each tag once.
        QCOMPARE(filterTagsByAvailability(config, {"HK-VIP 2", "HK-01", "JP-gaming 3", "HK-VIP 2", "US-VIP", "-VIP"}),
                 QStringList({"HK-VIP 2", "JP-gaming 3"}));
        QCOMPARE(filterTagsByAvailability({}, {"HK-VIP"}), QStringList());
        QCOMPARE(tagsForRouteGroupKey({"HK-VIP 1", "HK-01", "JP-VIP", "HK-VIP 2"}, "HK::vip"),
                 QStringList({"HK-VIP 1", "HK-VIP 2"}));
    }

    void randomChoice()
    {
        QCOMPARE(uniformRandomTag({}), QString());
        QCOMPARE(preferredRandomTag({}), QString());
        QCOMPARE(uniformRandomTag({"only"}), QStringLiteral("only"));
        // VIP-marked tags win whenever there is one; without one any tag may come.
        QSet<QString> seen;
        // With uniform draws from three values, the chance that one of them is missing after 200
        // rounds is about 3 * (2/3)^200, far below 1 in 10^30, so the set comparison below does
        // not fail by chance. "HK-Free VIP" must not be drawn, as its free marker cancels the VIP
        // mark.
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(preferredRandomTag({"HK-01", "HK-VIP 1", "HK-Free VIP"}), QStringLiteral("HK-VIP 1"));
            seen.insert(uniformRandomTag({"a", "b", "c"}));
        }
        QCOMPARE(seen, QSet<QString>({"a", "b", "c"}));
        QVERIFY(QStringList({"HK-01", "HK-02"}).contains(preferredRandomTag({"HK-01", "HK-02"})));
    }

    void nodeList()
    {
        // Nodes sort by groupOrder first and by region second: US gaming comes after JP vip
        // although US is ahead of JP within one group. vip has 0, other groups are numbered from 1
        // as they first appear, and standard takes no number but the largest int, which puts it
        // last. "-VIP" gives no node.
        const QVariantList nodes =
            sortPickerNodes(buildNodeList({"HK-VIP 1", "HK-VIP 2", "JP-VIP", "HK-01", "US-Gaming 1", "-VIP", "HK-Free"}));
        QCOMPARE(describe(nodes), QStringList({"HK|vip|2|vip|0", "JP|vip|1|vip|0", "US|group:gaming|1|-|1",
                                               "HK|free|1|-|2", "HK|standard|1|-|2147483647"}));
        const QVariantMap first = nodes.first().toMap();
        // The size pins the exact set of fields, so adding one to the node means changing this
        // number too.
        QCOMPARE(first.size(), 11);
        QCOMPARE(first.value("name").toString(), QStringLiteral("HK::vip"));
        QCOMPARE(first.value("routeTier").toString(), QStringLiteral("vip"));
        QCOMPARE(first.value("section").toString(), QStringLiteral("vip"));
        QCOMPARE(first.value("groupLabel").toString(), QStringLiteral("VIP"));
        QCOMPARE(first.value("groupTranslationKey").toString(), QStringLiteral("vip_premium_route"));
        QCOMPARE(first.value("enabled").toBool(), true);
    }

    void nodeOrder_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("regions") << QStringList{"DE-VIP", "JP-VIP", "US-VIP"}
                                 << QStringList{"US|vip|1|vip|0", "JP|vip|1|vip|0", "DE|vip|1|vip|0"};
        // Equal regions stay in input order, which needs a stable sort; BR has rank 3 and moves
        // behind them. HK and 香港 both normalise to "hk" but remain separate nodes, because
        // grouping goes by the cluster text as written.
        QTest::newRow("same region keeps input order") << QStringList{"SG-VIP", "HK-VIP", "BR-VIP", "香港-VIP"}
                                                       << QStringList{"SG|vip|1|vip|0", "HK|vip|1|vip|0",
                                                                      "香港|vip|1|vip|0", "BR|vip|1|vip|0"};
        QTest::newRow("named group label of the first tag") << QStringList{"US-Gaming 1", "JP-gaming"}
                                                            << QStringList{"US|group:gaming|1|-|1",
                                                                           "JP|group:gaming|1|-|1"};
        // Repeated tags are counted here, whereas filterTagsForTier passes each tag on once.
        QTest::newRow("duplicate counts") << QStringList{"HK-VIP 1", "HK-VIP 1"} << QStringList{"HK|vip|2|vip|0"};
        QTest::newRow("svip is marked, free vip is not") << QStringList{"HK-SVIP 1", "HK-VIP Free"}
                                                         << QStringList{"HK|group:svip|1|vip|1", "HK|free|1|-|2"};
        QTest::newRow("no cluster takes no number") << QStringList{"-Gold", "HK-Gold"}
                                                    << QStringList{"HK|group:gold|1|-|1"};
    }

    void nodeOrder()
    {
        QFETCH(QStringList, tags);
        QFETCH(QStringList, expected);
        const QVariantList nodes = sortPickerNodes(buildNodeList(tags));
        QCOMPARE(describe(nodes), expected);
        for (const QVariant &node : nodes) {
            // The label of a named group comes from the first tag of that group across clusters:
            // JP-gaming alone would show "gaming", but US-Gaming 1 precedes it, so both nodes show
            // "Gaming".
            if (node.toMap().value("groupId") == QLatin1String("group:gaming"))
                QCOMPARE(node.toMap().value("groupLabel").toString(), QStringLiteral("Gaming"));
        }
    }

    void clusterCodes_data()
    {
        QTest::addColumn<QString>("cluster");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("rank");
        QTest::newRow("blanks") << " HK " << "hk" << 1;
        QTest::newRow("chinese") << "香港" << "hk" << 1;
        QTest::newRow("saudi short") << "沙特" << "sa" << 1;
        QTest::newRow("saudi long") << "沙特阿拉伯" << "sa" << 1;
        QTest::newRow("indonesia short") << "印尼" << "id" << 1;
        // Two letters are enough for a code, known or not, so a non-empty result does not prove
        // that the country is in the catalogue. Other texts must be a known Chinese name, or the
        // code is empty. Rank 3 also serves whatever has no region of its own.
        QTest::newRow("outside the catalogue") << "XX" << "xx" << 3;
        QTest::newRow("three letters") << "HKG" << "" << 3;
        QTest::newRow("empty") << "" << "" << 3;
        QTest::newRow("mexico") << "MX" << "mx" << 0;
        QTest::newRow("turkey") << "tr" << "tr" << 1;
        QTest::newRow("russia") << "RU" << "ru" << 2;
        QTest::newRow("brazil") << "BR" << "br" << 3;
        // UK is kept as "uk" and not turned into "gb", which is why flagPictures asks for a
        // picture under that name.
        QTest::newRow("uk") << "UK" << "uk" << 3;
        QTest::newRow("unknown chinese name") << "火星" << "" << 3;
    }

    void clusterCodes()
    {
        QFETCH(QString, cluster);
        QFETCH(QString, code);
        QFETCH(int, rank);
        QCOMPARE(normalizeClusterCode(cluster), code);
        QCOMPARE(clusterRegionRank(cluster), rank);
    }

    void catalogue()
    {
        const QStringList codes = catalogueCountryCodes();
        // The list and the set made from it must have the same size, which rules out duplicate
        // codes. A new country means changing both numbers.
        QCOMPARE(codes.size(), 56);
        QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), 56);
        QCOMPARE(englishCountryName("ae"), QStringLiteral("UAE"));
        QCOMPARE(chineseCountryName("ID"), QStringLiteral("印度尼西亚"));
        // A short name also leads to the code, blanks around it ignored, although the displayed
        // name for ID is the longer 印度尼西亚.
        QCOMPARE(countryCodeForChineseName(" 印尼 "), QStringLiteral("ID"));
        for (const QString &code : codes) {
            QVERIFY2(!englishCountryName(code).isEmpty(), qPrintable(code));
            // Every displayed Chinese name leads back to its code.
            QCOMPARE(countryCodeForChineseName(chineseCountryName(code)), code);
        }
    }

    void identities()
    {
        QCOMPARE(normalizedUserId("0042"), QStringLiteral("42"));
        // Only a positive number is a user id; zero, negative numbers and texts that are not one
        // whole number give an empty string.
        for (const char *text : {"0", "-5", "abc", "", "4 2"})
            QCOMPARE(normalizedUserId(text), QString());
        // "+", "/" and "=" have a meaning of their own in a URL, so the token must be escaped when
        // the address is built and unescaped when it is read; a bare "+" could otherwise come back
        // as a blank.
        const QString url = subscriptionConfigUrl("https://api.invalid/api/subscribe", "a+b/c=").toString();
        QCOMPARE(subscriptionTokenFromUrl(url), QStringLiteral("a+b/c="));
        QCOMPARE(subscriptionConfigUrl("https://api.invalid/api/subscribe", ""), QUrl());
        QCOMPARE(subscriptionTokenFromUrl("https://api.invalid/api/subscribe"), QString());
        QCOMPARE(subscriptionTokenFromUrl(""), QString());
        // A value in seconds is multiplied by 1000, and one already in milliseconds is recognised
        // by its size and left alone. Zero and negative values pass through unchanged.
        QCOMPARE(subscriptionTimeMs(1'700'000'000), 1'700'000'000'000LL);
        QCOMPARE(subscriptionTimeMs(1'700'000'000'000), 1'700'000'000'000LL);
        QCOMPARE(subscriptionTimeMs(0), 0LL);
        QCOMPARE(subscriptionTimeMs(-3), -3LL);
        QCOMPARE(tierClass("vip_trial"), 2);
        QCOMPARE(tierClass("Vip"), 0);
    }

    void backendVerdicts_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("rejected");
        // success and rejected can both be false, which is neither a usable reply nor a sign-in
        // problem, but they are not both true in these rows. A missing code is accepted; if
        // present it must be the number 200, not the text "200".
        QTest::newRow("success") << QByteArray(R"({"msg":"success"})") << true << false;
        QTest::newRow("success 200") << QByteArray(R"({"msg":"success","code":200})") << true << false;
        QTest::newRow("success text, code 201") << QByteArray(R"({"msg":"success","code":201})") << false << false;
        QTest::newRow("code as text") << QByteArray(R"({"msg":"success","code":"200"})") << false << false;
        QTest::newRow("token expired") << QByteArray(R"({"msg":" Token Expired "})") << false << true;
        // The expiry message counts when there is no code, whatever its case and outer blanks, but
        // the code 500 overrides it. The codes 40002 and 40005 reject on their own, even with the
        // message "x".
        QTest::newRow("token expired, code 500") << QByteArray(R"({"msg":"token expired","code":500})") << false
                                                 << false;
        QTest::newRow("chinese sign-in request") << QByteArray(R"({"msg":"请先登录"})") << false << true;
        QTest::newRow("code 40002") << QByteArray(R"({"msg":"x","code":40002})") << false << true;
        QTest::newRow("code 40005") << QByteArray(R"({"msg":"x","code":40005})") << false << true;
        QTest::newRow("code 40006") << QByteArray(R"({"msg":"x","code":40006})") << false << false;
        QTest::newRow("other message") << QByteArray(R"({"msg":"busy"})") << false << false;
    }

    void backendVerdicts()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, success);
        QFETCH(bool, rejected);
        // A mistyped row would not show up as a parse error: fromJson gives a null document, and
        // the functions would then be handed an empty object.
        const QJsonObject object = QJsonDocument::fromJson(reply).object();
        QCOMPARE(isApiSuccess(object), success);
        QCOMPARE(isAuthRejectedResponse(object), rejected);
    }

    void flagPictures()
    {
        QStringList files = catalogueCountryCodes();
        files << "UK";
        for (const QString &code : std::as_const(files)) {
            const QString path = ":/flags/" + code.toLower() + ".png";
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QCOMPARE(image.size(), QSize(96, 72));
        }
        // The loop has already shown that uk.png loads, so this cannot pass by comparing two null
        // images.
        QCOMPARE(QImage(":/flags/uk.png"), QImage(":/flags/gb.png"));
        // "xx" passes normalizeClusterCode but has no picture, so a normalised code does not
        // guarantee a flag.
        QVERIFY(!QFile::exists(":/flags/xx.png"));
    }
};

// The guiless main creates a QCoreApplication, which is enough for QImage but not for QPixmap or
// widgets. The moc include after it is needed because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestSubscribeRoutes)
#include "tst_subscriberoutes.moc"
