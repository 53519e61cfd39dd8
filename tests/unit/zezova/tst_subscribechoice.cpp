#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "authTestSupport.h"
#include "foundation/appSettings.h"
#include "subscribeTestSupport.h"
#include "subscription/subscription.h"
#include "testProfile.h"
#include "zezova/routeTag.h"

#include <limits>

using namespace AuthTestSupport;
using namespace SubscribeTestSupport;

namespace {

// Every outcome of a random choice, by drawing often enough to see each candidate.
QSet<QString> draws(const std::function<QString()> &choose)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(choose());
    return seen;
}

QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

QStringList nodeNames(const QVariantList &nodes, QList<bool> *enabled = nullptr)
{
    QStringList names;
    for (const QVariant &node : nodes) {
        names << node.toMap().value("name").toString();
        if (enabled)
            enabled->append(node.toMap().value("enabled").toBool());
    }
    return names;
}

QString b64Url(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// Route choice, node lists, remembered selections and their migration, the free plan claim
// and the cluster display, through the subscription holder on a development panel.
class TestSubscribeChoice : public SubscribeTestCase
{
    Q_OBJECT

private slots:
    void tierRules_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("automatic"); // what a random automatic choice may give
        QTest::addColumn<QString>("cluster");
        QTest::addColumn<QStringList>("byCluster"); // what a choice of that cluster may give
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<bool>("enabled");

        const QStringList paid{"HK-VIP 1", "HK-VIP 2", "JP-VIP", "HK-01", "HK-Free"};
        QTest::newRow("vip") << "VIP Monthly" << paid << QStringList{"HK-VIP 1", "HK-VIP 2", "JP-VIP"} << "HK"
                             << QStringList{"HK-VIP 1", "HK-VIP 2"}
                             << QStringList{"HK::vip", "JP::vip", "HK::standard"} << true;
        QTest::newRow("vip, standard key") << "VIP Monthly" << paid << QStringList{"HK-VIP 1", "HK-VIP 2", "JP-VIP"}
                                           << "HK::standard" << QStringList{"HK-01"}
                                           << QStringList{"HK::vip", "JP::vip", "HK::standard"} << true;
        QTest::newRow("svip") << "SVIP" << QStringList{"HK-SVIP 1", "HK-VIP 1"} << QStringList{"HK-SVIP 1"} << "HK"
                              << QStringList{"HK-SVIP 1", "HK-VIP 1"}
                              << QStringList{"HK::vip", encodeRouteGroupKey("HK", "group:svip")} << true;
        QTest::newRow("trial") << "Trial" << QStringList{"HK-SVIP", "HK"} << QStringList{"HK"} << "HK"
                               << QStringList{"HK-SVIP"}
                               << QStringList{encodeRouteGroupKey("HK", "group:svip"), "HK::standard"} << true;
        // A free plan routes automatically over FREE tags and sees the paid nodes locked.
        QTest::newRow("free") << "Free" << QStringList{"HK-Free 1", "US-VIP"} << QStringList{"HK-Free 1"} << "HK"
                              << QStringList{""} << QStringList{"US::vip"} << false;
    }

    void tierRules()
    {
        QFETCH(QString, plan);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, automatic);
        QFETCH(QString, cluster);
        QFETCH(QStringList, byCluster);
        QFETCH(QStringList, nodes);
        QFETCH(bool, enabled);
        QVERIFY(signIn());
        QVERIFY(fetch({Sub{7, "tok-a", plan}}, tags));
        QCOMPARE(draws([&] { return handler->randomTagForSubscription(0); }), setOf(automatic));
        QCOMPARE(draws([&] { return handler->randomTagForCluster(0, cluster); }), setOf(byCluster));
        QList<bool> flags;
        QCOMPARE(nodeNames(handler->getNodes(0), &flags), nodes);
        QCOMPARE(flags, QList<bool>(nodes.size(), enabled));
        for (const QString &tag : tags) {
            const bool free = tag.contains("free", Qt::CaseInsensitive);
            const bool handPicked = plan == QLatin1String("Free") ? free : !free;
            QCOMPARE(handler->clusterForTag(0, tag), handPicked ? routeGroupKeyForTag(tag) : QString());
        }
        QCOMPARE(handler->clusterForTag(0, "XX-VIP"), QString()); // not in the config
        QCOMPARE(handler->randomTagForSubscription(1), QString());
        QCOMPARE(handler->randomTagForCluster(-1, cluster), QString());
        QVERIFY(handler->getNodes(1).isEmpty());
    }

    void liveTags()
    {
        QVERIFY(signIn());
        QVERIFY(fetch({Sub{7, "tok-a"}}, {"HK-VIP 1", "JP-VIP", "HK-01"}));
        // Only route groups the config holds; HK standard exists, US VIP does not.
        const QStringList live{"HK-VIP 9", "US-VIP", "HK-02", "HK-VIP 9"};
        QCOMPARE(draws([&] { return handler->randomAvailableTagForSubscription(0, live); }), QSet<QString>{"HK-VIP 9"});
        QCOMPARE(draws([&] { return handler->randomAvailableTagForCluster(0, "HK", live); }),
                 QSet<QString>{"HK-VIP 9"});
        QCOMPARE(nodeNames(handler->getNodesForAvailableTags(0, live)), QStringList({"HK::vip", "HK::standard"}));
        QVERIFY(handler->getNodesForAvailableTags(0, {}).isEmpty());
        QCOMPARE(handler->randomAvailableTagForSubscription(0, {}), QString());
        QCOMPARE(handler->availableTagsForSubscription(configUrl("tok-a"), live), QStringList({"HK-VIP 9"}));
        // Without a stored config the tier filter alone applies.
        QCOMPARE(handler->availableTagsForSubscription(configUrl("unknown"), {"HK-VIP 1"}), QStringList());
    }

    void freePlanIgnoresLiveTags()
    {
        QVERIFY(signIn());
        QVERIFY(fetch({Sub{7, "tok-a", "Free"}}, {"HK-Free 1", "US-VIP"}));
        QCOMPARE(handler->getNodesForAvailableTags(0, {}), handler->getNodes(0));
        QCOMPARE(handler->randomTagForCluster(0, "US::vip"), QString());
        QVERIFY(handler->currentTierIsFree());
    }

    void unusableSubscriptionChoosesNothing()
    {
        QVERIFY(signIn());
        // Shown because it can be topped up, but out of traffic.
        QVERIFY(fetch({Sub{7, "tok-a", "VIP", 0, 1000, 1000, 0, 1, 990}}, {"HK-VIP 1"}));
        QCOMPARE(handler->subscriptionCount(), 1);
        QCOMPARE(handler->randomTagForSubscription(0), QString());
        QCOMPARE(handler->randomAvailableTagForSubscription(0, {"HK-VIP 1"}), QString());
        QCOMPARE(handler->randomTagForCluster(0, "HK"), QString());
        QCOMPARE(handler->randomAvailableTagForCluster(0, "HK", {"HK-VIP 1"}), QString());
        QVERIFY(!handler->hasAvailableRouteForSubscription(0));
        QCOMPARE(handler->clusterForTag(0, "HK-VIP 1"), QStringLiteral("HK::vip"));
    }

    void rememberedSelections()
    {
        QVERIFY(signIn(42));
        QVERIFY(fetch({Sub{7, "tok-a"}}, {"HK-VIP 1", "HK-VIP 2", "JP-VIP", "HK-Free"}));
        const QString url = configUrl("tok-a");
        const QString key = QStringLiteral("Service/Selections/42/7");
        QSignalSpy changed(handler.get(), &SubscribeHandler::rememberedSelectionChanged);
        const int revision = handler->rememberedSelectionRevision();
        QVERIFY(handler->rememberedAutoForSubscription(url));
        QVERIFY(handler->hasAvailableRouteForSubscription(0));

        handler->rememberClusterForSubscription(url, "HK-VIP 2");
        QCOMPARE(appSettings().value(key).toString(), QStringLiteral("[[cluster]]HK::vip"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(handler->rememberedSelectionRevision(), revision + 1);
        QVERIFY(!handler->rememberedAutoForSubscription(url));
        QCOMPARE(handler->rememberedClusterForSubscription(url), QStringLiteral("HK::vip"));
        bool autoChosen = true;
        const QStringList tags = SubscriptionHandler::instance().proxyOutbounds(url).tags;
        QVERIFY(QStringList({"HK-VIP 1", "HK-VIP 2"}).contains(handler->tagForRememberedSelection(url, tags, &autoChosen)));
        QVERIFY(!autoChosen);

        // A tag the tier does not admit is not remembered.
        handler->rememberClusterForSubscription(url, "HK-Free");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(appSettings().value(key).toString(), QStringLiteral("[[cluster]]HK::vip"));

        // A remembered group without an eligible tag falls back to an automatic choice.
        QCOMPARE(handler->tagForRememberedSelection(url, {"JP-VIP"}, &autoChosen), QStringLiteral("JP-VIP"));
        QVERIFY(autoChosen);

        // The oldest form, an exact tag, still reads.
        appSettings().setValue(key, "JP-VIP");
        QCOMPARE(handler->rememberedClusterForSubscription(url), QStringLiteral("JP::vip"));
        QCOMPARE(handler->tagForRememberedSelection(url, tags, &autoChosen), QStringLiteral("JP-VIP"));
        QVERIFY(!autoChosen);

        handler->rememberAutoForSubscription(url);
        QCOMPARE(appSettings().value(key).toString(), QStringLiteral("[[auto]]"));
        QCOMPARE(changed.size(), 2);
        QVERIFY(handler->rememberedAutoForSubscription(url));
        QCOMPARE(handler->rememberedClusterForSubscription(url), QString());
    }

    void routeChoiceAppliesAndRemembers_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("cluster");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("applies");
        QTest::addColumn<QStringList>("chosen"); // what the choice may come to; empty: nothing
        QTest::addColumn<QString>("remembered"); // the stored selection afterwards; "" for none

        QTest::newRow("cluster, VIP-marked tags first") << "VIP" << false << "HK" << "" << true
                                                        << QStringList{"HK-VIP 1", "HK-VIP 2"} << "[[cluster]]HK::vip";
        QTest::newRow("standard key") << "VIP" << false << "HK::standard" << "" << true << QStringList{"HK-01"}
                                      << "[[cluster]]HK::standard";
        QTest::newRow("cluster the config lacks") << "VIP" << false << "US" << "" << true << QStringList{} << "";
        QTest::newRow("FREE tags are not the paid plan's") << "VIP" << false << "JP::free" << "" << true
                                                           << QStringList{} << "";
        QTest::newRow("free plan chooses no cluster") << "Free" << false << "JP" << "" << true << QStringList{} << "";
        QTest::newRow("automatic") << "VIP" << true << "" << "" << true << QStringList{"HK-VIP 1", "HK-VIP 2"}
                                   << "[[auto]]";
        QTest::newRow("free plan, automatic") << "Free" << true << "" << "" << true << QStringList{"JP-Free"}
                                              << "[[auto]]";
        QTest::newRow("eligible tag") << "VIP" << false << "" << "HK-01" << true << QStringList{"HK-01"}
                                      << "[[cluster]]HK::standard";
        QTest::newRow("tag outside the automatic pool") << "VIP" << true << "" << "HK-01" << true << QStringList{}
                                                        << "";
        QTest::newRow("tag the tier refuses") << "VIP" << false << "" << "JP-Free" << true << QStringList{} << "";
        QTest::newRow("not applied") << "VIP" << false << "HK" << "" << false << QStringList{} << "";
    }

    void routeChoiceAppliesAndRemembers()
    {
        QFETCH(QString, plan);
        QFETCH(bool, automatic);
        QFETCH(QString, cluster);
        QFETCH(QString, tag);
        QFETCH(bool, applies);
        QFETCH(QStringList, chosen);
        QFETCH(QString, remembered);
        QVERIFY(signIn(42));
        const QStringList tags{"HK-VIP 1", "HK-01", "HK-VIP 2", "JP-Free"};
        QVERIFY(fetch({Sub{7, "tok-a", plan}}, tags));
        const QString url = configUrl("tok-a");
        QSignalSpy changed(handler.get(), &SubscribeHandler::rememberedSelectionChanged);
        const RouteRequest request{.automatic = automatic, .cluster = cluster, .tag = tag};
        QStringList applied;
        const QString result = handler->routeChoice().choose(url, tags, request, [&](const QString &candidate) {
            applied << candidate;
            return applies;
        });
        if (chosen.isEmpty()) {
            QCOMPARE(result, QString());
        } else {
            QVERIFY2(chosen.contains(result), qPrintable(result));
            QCOMPARE(applied, QStringList{result});
        }
        QCOMPARE(appSettings().value("Service/Selections/42/7").toString(), remembered);
        QCOMPARE(changed.size(), remembered.isEmpty() ? 0 : 1);
        // A draw never writes the memory, whatever it comes to.
        handler->randomTagForCluster(0, "HK");
        handler->randomTagForSubscription(0);
        QCOMPARE(changed.size(), remembered.isEmpty() ? 0 : 1);
    }

    void freePlanAlwaysRoutesAutomatically()
    {
        QVERIFY(signIn(42));
        QVERIFY(fetch({Sub{9, "tok-f", "Free"}}, {"HK-Free 1", "US-VIP"}));
        const QString url = configUrl("tok-f");
        appSettings().setValue("Service/Selections/42/9", "[[cluster]]US::vip");
        QVERIFY(handler->rememberedAutoForSubscription(url));
        QCOMPARE(handler->rememberedClusterForSubscription(url), QString());
        bool autoChosen = false;
        QCOMPARE(handler->tagForRememberedSelection(url, {"HK-Free 1", "US-VIP"}, &autoChosen),
                 QStringLiteral("HK-Free 1"));
        QVERIFY(autoChosen);
        QSignalSpy changed(handler.get(), &SubscribeHandler::rememberedSelectionChanged);
        handler->rememberClusterForSubscription(url, "HK-Free 1");
        QCOMPARE(changed.size(), 0);
    }

    void normalizedSelections_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("auto") << "[[auto]]" << "[[auto]]";
        QTest::newRow("cluster") << "[[cluster]]HK::vip" << "[[cluster]]HK::vip";
        QTest::newRow("bare cluster") << "[[cluster]]HK" << "[[cluster]]HK";
        QTest::newRow("versioned") << "[[cluster]]" + encodeRouteGroupKey("JP", "free")
                                   << "[[cluster]]" + encodeRouteGroupKey("JP", "free");
        QTest::newRow("exact tag") << "HK-VIP 1" << "[[cluster]]HK::vip";
        QTest::newRow("share link in the cluster") << "[[cluster]]ss://secret@h:1::vip" << "";
        QTest::newRow("line feed") << "[[cluster]]HK\nJP::vip" << "";
        QTest::newRow("no cluster") << "[[cluster]]::vip" << "";
        QTest::newRow("undecodable") << "[[cluster]][[route-group:v2]]x" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("1024 characters") << "[[cluster]]" + QString(1013 - 5, 'A') + "::vip"
                                         << "[[cluster]]" + QString(1008, 'A') + "::vip";
        QTest::newRow("1025 characters") << "[[cluster]]" + QString(1009, 'A') + "::vip" << "";
    }

    void normalizedSelections()
    {
        QFETCH(QString, value);
        QFETCH(QString, normalized);
        QCOMPARE(normalizeRememberedSelection(value), normalized);
    }

    void legacySettingsMigrate()
    {
        QVERIFY(signIn(42));
        {
            QSettings settings = appSettings();
            // tok-a: both old stores; the oldest one wins.
            settings.setValue("Service/LastSelection/" + b64Url(configUrl("tok-a")), "HK-VIP 1");
            settings.setValue("Service/SelectionMigration/" + sha256Hex("tok-a"), "[[cluster]]JP::vip");
            // tok-b: the user already chose under the new key.
            settings.setValue("Service/SelectionMigration/" + sha256Hex("tok-b"), "[[cluster]]JP::vip");
            settings.setValue("Service/Selections/42/8", "[[auto]]");
            // Dropped: a share link, a key that is no digest, a key that is no Base64.
            settings.setValue("Service/SelectionMigration/" + sha256Hex("tok-c"), "[[cluster]]ss://x::vip");
            settings.setValue("Service/SelectionMigration/not-a-digest", "[[auto]]");
            settings.setValue("Service/LastSelection/%%%", "[[auto]]");
            settings.setValue("Service/SubscriptionTier/x", "vip");
        }
        // A new run bound to the restored session converts the old groups at once.
        newHandler();
        {
            QSettings settings = appSettings();
            QVERIFY(settings.childGroups().contains("Service"));
            settings.beginGroup("Service");
            QVERIFY(!settings.childGroups().contains("LastSelection"));
            QVERIFY(!settings.childGroups().contains("SubscriptionTier"));
            settings.beginGroup("SelectionMigration");
            QCOMPARE(setOf(settings.childKeys()), QSet<QString>({sha256Hex("tok-a"), sha256Hex("tok-b")}));
            QCOMPARE(settings.value(sha256Hex("tok-a")).toString(), QStringLiteral("[[cluster]]HK::vip"));
        }
        QVERIFY(fetch({Sub{7, "tok-a"}, Sub{8, "tok-b"}}, {"HK-VIP 1", "JP-VIP"}));
        QSettings settings = appSettings();
        QCOMPARE(settings.value("Service/Selections/42/7").toString(), QStringLiteral("[[cluster]]HK::vip"));
        QCOMPARE(settings.value("Service/Selections/42/8").toString(), QStringLiteral("[[auto]]"));
        settings.beginGroup("Service/SelectionMigration");
        QVERIFY(settings.childKeys().isEmpty()); // applied with a known user: gone
        settings.endGroup();
        QCOMPARE(handler->rememberedClusterForSubscription(configUrl("tok-a")), QStringLiteral("HK::vip"));
    }

    void newTokenKeepsTheSelection()
    {
        QVERIFY(signIn(42));
        QVERIFY(fetch({Sub{7, "tok-old"}}, {"HK-VIP 1", "JP-VIP"}));
        handler->rememberClusterForSubscription(configUrl("tok-old"), "JP-VIP");
        // The subscription got a new token: the old URL still names subscription 7.
        QVERIFY(fetch({Sub{7, "tok-new"}}, {"HK-VIP 1", "JP-VIP"}));
        QCOMPARE(handler->rememberedClusterForSubscription(configUrl("tok-new")), QStringLiteral("JP::vip"));
        QCOMPARE(handler->tierForUrl(configUrl("tok-old")), QStringLiteral("vip"));
        QCOMPARE(handler->availableTagsForSubscription(configUrl("tok-old"), {"HK-VIP 3", "US-VIP"}),
                 QStringList{"HK-VIP 3"});
    }

    void claim_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("outcome"); // claimed, unavailable, failed
        QTest::addColumn<qlonglong>("seconds");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("reason");

        auto reply = [](const QJsonObject &body, int status = 200) { return json(body, status); };
        QTest::newRow("claimed") << reply({{"msg", "success"}, {"data", QJsonObject{{"success", true}}}})
                                 << "claimed" << 0LL << "" << "";
        QTest::newRow("not now") << reply({{"msg", "success"},
                                           {"data", QJsonObject{{"success", false}, {"remaining_time", 3600}}}})
                                 << "unavailable" << 3600LL << "" << "claim_unavailable";
        QTest::newRow("not now, no time") << reply({{"msg", "success"}}) << "unavailable" << 0LL << ""
                                          << "claim_unavailable";
        QTest::newRow("waiting time in the message") << reply({{"msg", "Please wait 120 seconds"}}) << "unavailable"
                                                     << 120LL << "" << "cooldown";
        QTest::newRow("one second") << reply({{"msg", "try again in 1 second"}}) << "unavailable" << 1LL << ""
                                    << "cooldown";
        QTest::newRow("capitals") << reply({{"msg", "WAIT 30 SECONDS"}}) << "unavailable" << 30LL << "" << "cooldown";
        QTest::newRow("time as text") << reply({{"msg", "cooling down"}, {"data", QJsonObject{{"remaining_time", "45"}}}})
                                      << "unavailable" << 45LL << "" << "cooldown";
        QTest::newRow("time past 64 bits") << reply({{"msg", "cooling down"}, {"data", QJsonObject{{"remaining_time", 1e30}}}})
                                           << "unavailable" << std::numeric_limits<qlonglong>::max() << "" << "cooldown";
        QTest::newRow("other message") << reply({{"msg", "already claimed"}, {"data", QJsonObject{{"remaining_time", 0}}}})
                                       << "failed" << 0LL << "already claimed" << "backend_rejected";
        QTest::newRow("no message") << reply({{"code", 500}}) << "failed" << 0LL << "Failed to claim free plan"
                                    << "backend_rejected";
        QTest::newRow("array") << QJsonObject{{"json", QJsonArray{1}}} << "failed" << 0LL
                               << "Failed to claim free plan" << "backend_rejected";
        QTest::newRow("unauthorized") << reply({{"msg", "no"}}, 401) << "failed" << 0LL
                                      << "Authentication expired, please log in again" << "network_failure";
    }

    void claim()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, outcome);
        QFETCH(qlonglong, seconds);
        QFETCH(QString, error);
        QFETCH(QString, reason);
        QVERIFY(signIn());
        route("POST " + claimPath, answer);
        route("GET " + listPath, json(listReply({Sub{3, "tok-free", "Free"}})));
        route(configPath, bodyAnswer(configBody({"HK-Free 1"})));
        QSignalSpy claimed(handler.get(), &SubscribeHandler::freeSubscriptionClaimed);
        QSignalSpy unavailableSpy(handler.get(), &SubscribeHandler::freeSubscriptionClaimUnavailable);
        QSignalSpy failed(handler.get(), &SubscribeHandler::freeSubscriptionClaimFailed);
        QSignalSpy loading(handler.get(), &SubscribeHandler::isLoadingChanged);
        LogCapture capture;
        const qsizetype from = mark();
        QCOMPARE(handler->claimFreeSubscription(), outcome == QLatin1String("claimed"));

        const QList<QJsonObject> sent = requestsTo(*panel, claimPath, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(header(sent[0], "Authorization"), sessionToken);
        QVERIFY(header(sent[0], "Content-Type").startsWith("application/json"));
        QCOMPARE(sent[0].value("body").toString(), QString());

        QCOMPARE(claimed.size(), outcome == QLatin1String("claimed") ? 1 : 0);
        QCOMPARE(unavailableSpy.size(), outcome == QLatin1String("unavailable") ? 1 : 0);
        QCOMPARE(failed.size(), outcome == QLatin1String("failed") ? 1 : 0);
        if (!unavailableSpy.isEmpty())
            QCOMPARE(unavailableSpy.first().first().toLongLong(), seconds);
        if (!failed.isEmpty())
            QCOMPARE(failed.first().first().toString(), error);
        if (outcome == QLatin1String("claimed")) {
            // A foreground fetch follows, so the new plan shows up.
            QVERIFY(!loading.isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(handler->subscriptionCount(), 1, 10000);
        } else {
            QVERIFY(loading.isEmpty());
            QCOMPARE(lastEvent(capture, outcome == QLatin1String("failed") ? "free_claim_failed" : "free_claim_rejected")
                         .value("reason")
                         .toString(),
                     reason);
        }
        if (answer.value("json").isArray())
            QVERIFY(events(capture).contains("free_claim_parse_failed"));
    }

    void claimSignedOut()
    {
        QSignalSpy failed(handler.get(), &SubscribeHandler::freeSubscriptionClaimFailed);
        QVERIFY(!handler->claimFreeSubscription());
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Not logged in"));

        // Signing out while the request waits: nothing is reported.
        QVERIFY(signIn());
        QJsonObject slow = json({{"msg", "success"}, {"data", QJsonObject{{"success", true}}}});
        slow.insert("delayMs", 300);
        route("POST " + claimPath, slow);
        QSignalSpy claimed(handler.get(), &SubscribeHandler::freeSubscriptionClaimed);
        failed.clear();
        QTimer::singleShot(50, auth.get(), [this] { auth->logout(); });
        QVERIFY(!handler->claimFreeSubscription());
        QCOMPARE(claimed.size(), 0);
        QCOMPARE(failed.size(), 0);
    }

    void clusterDisplay_data()
    {
        QTest::addColumn<QString>("cluster");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("flag");

        QTest::newRow("us en") << "US" << "en" << "United States" << "qrc:/flags/us.png";
        QTest::newRow("us zh") << "US" << "zh" << "美国" << "qrc:/flags/us.png";
        QTest::newRow("us zh-Hant") << "US" << "zh-Hant" << "美国" << "qrc:/flags/us.png";
        QTest::newRow("hk en") << "HK" << "en" << "Hong Kong" << "qrc:/flags/hk.png";
        QTest::newRow("hk chinese name zh-Hant") << "香港" << "zh-Hant" << "香港" << "qrc:/flags/hk.png";
        QTest::newRow("ae en") << "AE" << "en" << "UAE" << "qrc:/flags/ae.png";
        QTest::newRow("id zh") << "ID" << "zh" << "印度尼西亚" << "qrc:/flags/id.png";
        QTest::newRow("indonesia short name en") << "印尼" << "en" << "Indonesia" << "qrc:/flags/id.png";
        QTest::newRow("gb zh-Hant") << "gb::vip" << "zh-Hant" << "英国" << "qrc:/flags/gb.png";
        QTest::newRow("uk keeps its text") << "UK" << "zh" << "UK" << "qrc:/flags/uk.png";
        QTest::newRow("upper-case EN is English") << "JP" << "EN" << "Japan" << "qrc:/flags/jp.png";
        QTest::newRow("ja is English") << "KR::standard" << "ja" << "South Korea" << "qrc:/flags/kr.png";
        QTest::newRow("ZH is not Chinese") << "DE" << "ZH" << "Germany" << "qrc:/flags/de.png";
        QTest::newRow("key of a chinese cluster") << "日本::vip" << "en" << "Japan" << "qrc:/flags/jp.png";
        QTest::newRow("versioned key") << encodeRouteGroupKey("SG", "group:svip") << "zh" << "新加坡"
                                       << "qrc:/flags/sg.png";
        QTest::newRow("undecodable key") << "[[route-group:v2]]HK" << "en" << "" << "";
        QTest::newRow("outside the catalogue") << "XX" << "en" << "XX" << "qrc:/flags/xx.png";
        QTest::newRow("unknown chinese name") << "火星" << "zh" << "火星" << "";
    }

    void clusterDisplay()
    {
        QFETCH(QString, cluster);
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, flag);
        QCOMPARE(handler->clusterDisplayName(cluster, language), name);
        QCOMPARE(handler->clusterFlagIconPath(cluster), flag);
    }
};

QTEST_GUILESS_MAIN(TestSubscribeChoice)
#include "tst_subscribechoice.moc"
