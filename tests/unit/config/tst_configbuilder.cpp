#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QtTest>

#include <optional>

#include "config/appConfig.h"
#include "config/configBuilder.h"
#include "config/networkAdapters.h"
#include "logTexts.h"
#include "logger/redaction.h"
#include "testProfile.h"

namespace {

QJsonValue json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]", &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in test: %s", text);
    return document.array().first();
}

QByteArray compact(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QString rulesDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/rules");
}

QByteArray resourceBytes(const QString &tag)
{
    QFile file(":/rules/" + tag + ".srs");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char *const kInputOutbounds = R"json([
    {"type":"vless","tag":"A","server":"a.example.com","server_port":443,"uuid":"uuid-a-7f3e",
     "tcp_fast_open":true,"tls":{"enabled":true,"reality":{"enabled":true,"public_key":"pk"}}},
    {"type":"hysteria2","tag":"B","server":"b.example.com","server_port":8443,"password":"pw-b-91c2",
     "tls":{"enabled":true}}])json";

const char *const kOutbounds = R"json([
    {"type":"vless","tag":"A","server":"a.example.com","server_port":443,"uuid":"uuid-a-7f3e",
     "tls":{"enabled":true,"reality":{"enabled":true,"public_key":"pk"},"utls":{"enabled":true,"fingerprint":"chrome"}}},
    {"type":"hysteria2","tag":"B","server":"b.example.com","server_port":8443,"password":"pw-b-91c2",
     "tls":{"enabled":true}},
    {"type":"selector","tag":"proxy","outbounds":["A","B"],"default":"B"},
    {"type":"direct","tag":"direct"}])json";

const char *const kLog = R"json({"level":"warn","timestamp":true,"output":"stdout"})json";

const char *const kDnsServers = R"json([
    {"tag":"google","type":"https","server":"8.8.8.8","detour":"proxy"},
    {"tag":"cloudflare","type":"https","server":"1.1.1.1","detour":"proxy"},
    {"tag":"alibaba","type":"https","server":"223.5.5.5"}])json";

const char *const kDnsRules = R"json([{"rule_set":["geosite-cn","geosite-geolocation-cn"],"server":"alibaba"}])json";

const char *const kBaseRouteRules = R"json([
    {"action":"sniff"},
    {"process_path_regex":"(?i).*Qumo\\ VPN.*","outbound":"direct"},
    {"type":"logical","mode":"or","rules":[{"protocol":["dns"]},{"port":[53]}],"action":"hijack-dns"},
    {"ip_is_private":true,"outbound":"direct"},
    {"ip_version":6,"action":"reject"},
    {"type":"logical","mode":"or","rules":[{"port":[853]},{"network":["udp"],"port":[443]},{"protocol":["stun"]}],
     "action":"reject"}])json";

const char *const kGeoRouteRules = R"json([
    {"rule_set":["geosite-cn","geosite-geolocation-cn"],"outbound":"direct"},
    {"rule_set":["geoip-cn"],"outbound":"direct"}])json";

const char *const kExperimental = R"json({"cache_file":{"enabled":false},
    "clash_api":{"external_controller":"127.0.0.1:24601","secret":"s3cret-4d"}})json";

const char *const kMixedLocal = R"json({"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":1081})json";
const char *const kMixedLan = R"json({"type":"mixed","tag":"mixed-in","listen":"0.0.0.0","listen_port":1081})json";
const char *const kTunV4 = R"json({"type":"tun","tag":"tun-in","address":["172.19.0.1/30"],"auto_route":true,
    "stack":"system","mtu":1400,"strict_route":true})json";
const char *const kTunV6 = R"json({"type":"tun","tag":"tun-in","address":["172.19.0.1/30","fdfe:dcba:9876::1/126"],
    "auto_route":true,"stack":"system","mtu":1400,"strict_route":true})json";

QJsonObject expectedDocument(bool noRules, const QJsonArray &inbounds)
{
    QJsonObject dns{{"servers", json(kDnsServers)},
                    {"strategy", "ipv4_only"},
                    {"independent_cache", true},
                    {"final", "google"}};
    QJsonArray rules = json(kBaseRouteRules).toArray();
    QJsonObject route{{"default_domain_resolver", QJsonObject{{"server", "alibaba"}, {"strategy", "ipv4_only"}}},
                      {"final", "proxy"},
                      {"auto_detect_interface", true}};
    if (!noRules) {
        dns.insert("rules", json(kDnsRules));
        for (const QJsonValue &rule : json(kGeoRouteRules).toArray())
            rules.append(rule);
        QJsonArray ruleSets;
        for (const char *tag : {"geosite-cn", "geosite-geolocation-cn", "geosite-geolocation-!cn", "geoip-cn"}) {
            ruleSets.append(QJsonObject{{"tag", tag},
                                        {"type", "local"},
                                        {"format", "binary"},
                                        {"path", rulesDirectory() + "/" + tag + ".srs"}});
        }
        route.insert("rule_set", ruleSets);
    }
    route.insert("rules", rules);
    return QJsonObject{{"outbounds", json(kOutbounds)}, {"log", json(kLog)},   {"dns", dns},
                       {"inbounds", inbounds},          {"route", route},      {"experimental", json(kExperimental)}};
}

QList<NetworkAdapter> adapters(bool ipv6)
{
    NetworkAdapter wifi{true, QNetworkInterface::Wifi, {QHostAddress("192.168.1.20")}};
    if (ipv6)
        wifi.addresses.append(QHostAddress("fe80::1c2d:3e4f:5a6b:7c8d"));
    NetworkAdapter loopback{true, QNetworkInterface::Loopback, {QHostAddress("::1")}};
    return {loopback, wifi};
}

QJsonObject buildSample(bool tun)
{
    return buildConfig(json(kInputOutbounds).toArray(), {"A", "B"}, "127.0.0.1:24601", "s3cret-4d", "proxy", tun, "B",
                       1081);
}

} // namespace

class TestConfigBuilder : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    std::optional<LogCapture> m_log;

private slots:
    void init()
    {
        AppConfig::instance().setNoRules(true);
        AppConfig::instance().setLanProxy(false);
        setNetworkAdapterSource({});
        QDir(rulesDirectory()).removeRecursively();
        QFile::remove(rulesDirectory());
        m_log.emplace();
    }

    void document_data()
    {
        QTest::addColumn<bool>("noRules");
        QTest::addColumn<bool>("lanProxy");
        QTest::addColumn<bool>("tun");
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<QJsonArray>("inbounds");

        QTest::newRow("global routing, local proxy")
            << true << false << false << true << QJsonArray{json(kMixedLocal)};
        QTest::newRow("global routing, LAN proxy") << true << true << false << false << QJsonArray{json(kMixedLan)};
        QTest::newRow("smart routing, TUN, no IPv6") << false << false << true << false << QJsonArray{json(kTunV4)};
        QTest::newRow("smart routing, TUN and LAN proxy, IPv6")
            << false << true << true << true << QJsonArray{json(kTunV6), json(kMixedLan)};
        QTest::newRow("global routing, TUN, IPv6") << true << false << true << true << QJsonArray{json(kTunV6)};
        QTest::newRow("smart routing, local proxy") << false << false << false << false << QJsonArray{json(kMixedLocal)};
    }

    void document()
    {
        QFETCH(bool, noRules);
        QFETCH(bool, lanProxy);
        QFETCH(bool, tun);
        QFETCH(bool, ipv6);
        QFETCH(QJsonArray, inbounds);
        AppConfig::instance().setNoRules(noRules);
        AppConfig::instance().setLanProxy(lanProxy);
        setNetworkAdapterSource([ipv6] { return adapters(ipv6); });

        const QJsonObject config = buildSample(tun);
        QCOMPARE(compact(config), compact(expectedDocument(noRules, inbounds)));
        QCOMPARE(QFileInfo::exists(rulesDirectory()), !noRules);

        const QStringList lines = logTexts(*m_log);
        const QString ipv4Only = "[Config] IPv6 is disabled on this system; TUN is IPv4-only";
        QCOMPARE(lines.contains(ipv4Only), tun && !ipv6);
    }

    void controllerIsOptional()
    {
        const QJsonObject config = buildConfig(json(kInputOutbounds).toArray(), {"A"}, "", "ignored", "proxy", false, "", 1080);
        QCOMPARE(compact(config.value("experimental")), QByteArray(R"({"cache_file":{"enabled":false}})"));
        QCOMPARE(compact(config.value("outbounds").toArray().at(2)),
                 QByteArray(R"({"default":"A","outbounds":["A"],"tag":"proxy","type":"selector"})"));
    }

    void ipv6Detection_data()
    {
        QTest::addColumn<QList<NetworkAdapter>>("list");
        QTest::addColumn<bool>("expected");
        const QHostAddress v4("10.0.0.2");
        const QHostAddress linkLocal("fe80::1");
        const QHostAddress global("2001:db8::5");
        QTest::newRow("none") << QList<NetworkAdapter>{} << false;
        QTest::newRow("link-local on up Wi-Fi") << QList<NetworkAdapter>{{true, QNetworkInterface::Wifi, {v4, linkLocal}}}
                                                << true;
        QTest::newRow("global on up Ethernet") << QList<NetworkAdapter>{{true, QNetworkInterface::Ethernet, {global}}}
                                               << true;
        QTest::newRow("PPP") << QList<NetworkAdapter>{{true, QNetworkInterface::Ppp, {global}}} << true;
        QTest::newRow("IPv4 only") << QList<NetworkAdapter>{{true, QNetworkInterface::Ethernet, {v4}}} << false;
        QTest::newRow("adapter down") << QList<NetworkAdapter>{{false, QNetworkInterface::Ethernet, {global}}} << false;
        QTest::newRow("virtual and loopback")
            << QList<NetworkAdapter>{{true, QNetworkInterface::Virtual, {global}},
                                     {true, QNetworkInterface::Loopback, {QHostAddress("::1")}}}
            << false;
    }

    void ipv6Detection()
    {
        QFETCH(QList<NetworkAdapter>, list);
        QFETCH(bool, expected);
        QCOMPARE(hasIpv6Adapter(list), expected);
    }

    void emptyTagsBuildNothing()
    {
        AppConfig::instance().setNoRules(false);
        QVERIFY(buildConfig(json(kInputOutbounds).toArray(), {}, "", "", "proxy", true, "", 1080).isEmpty());
        QVERIFY(!QFileInfo::exists(rulesDirectory()));
        QCOMPARE(logTexts(*m_log), QStringList{"No valid configurations found"});
    }

    void missingSelectorDefault()
    {
        AppConfig::instance().setNoRules(false);
        QVERIFY(buildConfig(json(kInputOutbounds).toArray(), {"A", "B"}, "", "", "proxy", false, "C", 1080).isEmpty());
        QVERIFY(!QFileInfo::exists(rulesDirectory()));
        QCOMPARE(logTexts(*m_log),
                 (QStringList{"Selector default is not present in outbound tags:C", "Failed to create outbounds"}));
    }

    void selector_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("selectorDefault");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("first tag by default") << QStringList{"A", "B"} << ""
                                              << QByteArray(R"({"default":"A","outbounds":["A","B"],"tag":"sel","type":"selector"})");
        QTest::newRow("chosen default") << QStringList{"A", "B"} << "B"
                                        << QByteArray(R"({"default":"B","outbounds":["A","B"],"tag":"sel","type":"selector"})");
        QTest::newRow("default differs in case") << QStringList{"A", "B"} << "b" << QByteArray("{}");
        QTest::newRow("empty first tag, no default") << QStringList{"", "B"} << ""
                                                     << QByteArray(R"({"outbounds":["","B"],"tag":"sel","type":"selector"})");
    }

    void selector()
    {
        QFETCH(QStringList, tags);
        QFETCH(QString, selectorDefault);
        QFETCH(QByteArray, expected);
        QCOMPARE(compact(createSelector(tags, "sel", selectorDefault)), expected);
    }

    void outboundList_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray selectorB = R"({"type":"selector","tag":"proxy","outbounds":["B"],"default":"B"})";
        const QByteArray direct = R"({"type":"direct","tag":"direct"})";

        QTest::newRow("node with the selector tag is replaced in place")
            << QByteArray(R"([{"type":"vless","tag":"proxy"},{"type":"vless","tag":"B"}])") << QStringList{"B"}
            << "[" + selectorB + R"(,{"type":"vless","tag":"B"},)" + direct + "]";
        QTest::newRow("duplicate tags: first position, last content")
            << QByteArray(R"([{"tag":"B","n":1},{"tag":"C"},{"tag":"B","n":2}])") << QStringList{"B"}
            << R"([{"tag":"B","n":2},{"tag":"C"},)" + selectorB + "," + direct + "]";
        QTest::newRow("untagged outbounds collapse into the first")
            << QByteArray(R"([{"type":"x","n":1},{"tag":"B"},{"type":"x","n":2},5])") << QStringList{"B"}
            << R"([{},{"tag":"B"},)" + selectorB + "," + direct + "]";
        QTest::newRow("node tagged direct is replaced in place")
            << QByteArray(R"([{"type":"vless","tag":"direct"},{"tag":"B"}])") << QStringList{"B"}
            << "[" + direct + R"(,{"tag":"B"},)" + selectorB + "]";
        QTest::newRow("only the top-level fast open flag goes")
            << QByteArray(R"([{"tag":"B","tcp_fast_open":true,"transport":{"tcp_fast_open":true}}])") << QStringList{"B"}
            << R"([{"tag":"B","transport":{"tcp_fast_open":true}},)" + selectorB + "," + direct + "]";
        QTest::newRow("no nodes") << QByteArray("[]") << QStringList{"B"} << "[" + selectorB + "," + direct + "]";
    }

    void outboundList()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, tags);
        QFETCH(QByteArray, expected);
        const QJsonArray result = createOutbounds(json(input.constData()).toArray(), tags, "proxy", "");
        QCOMPARE(compact(result), compact(json(expected.constData())));
    }

    void outboundSecretsAreRegisteredForRedaction()
    {
        buildSample(false);
        const QString redacted = redactSensitiveText("uuid-a-7f3e pw-b-91c2 b.example.com");
        QVERIFY2(!redacted.contains("uuid-a-7f3e"), qPrintable(redacted));
        QVERIFY2(!redacted.contains("pw-b-91c2"), qPrintable(redacted));
        QVERIFY2(!redacted.contains("b.example.com"), qPrintable(redacted));
    }

    void ruleSetsArePublishedOwnerOnly()
    {
        AppConfig::instance().setNoRules(false);
        QVERIFY(!buildSample(false).isEmpty());
        for (const QString &tag : ruleSetTags()) {
            const QString path = rulesDirectory() + "/" + tag + ".srs";
            QVERIFY(!resourceBytes(tag).isEmpty());
            QCOMPARE(fileBytes(path), resourceBytes(tag));
            QCOMPARE(QFileInfo(path).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                 | QFileDevice::ReadUser | QFileDevice::WriteUser);
        }
        QVERIFY(QDir(rulesDirectory()).entryList(QDir::Files | QDir::Hidden).size() == 4);
    }

    void identicalRuleSetsAreNotRewritten()
    {
        AppConfig::instance().setNoRules(false);
        QVERIFY(!buildSample(false).isEmpty());
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
        for (const QString &tag : ruleSetTags()) {
            QFile file(rulesDirectory() + "/" + tag + ".srs");
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        // One copy truncated, one changed in place: only those two are replaced.
        {
            QFile truncated(rulesDirectory() + "/geoip-cn.srs");
            QVERIFY(truncated.resize(5));
            QFile changed(rulesDirectory() + "/geosite-cn.srs");
            QVERIFY(changed.open(QIODevice::ReadWrite));
            changed.seek(10);
            changed.write("XX");
            changed.setFileTime(old, QFileDevice::FileModificationTime);
        }
        QVERIFY(!buildSample(false).isEmpty());
        for (const QString &tag : ruleSetTags()) {
            const QString path = rulesDirectory() + "/" + tag + ".srs";
            QCOMPARE(fileBytes(path), resourceBytes(tag));
            const bool replaced = tag == "geoip-cn" || tag == "geosite-cn";
            QVERIFY2((QFileInfo(path).lastModified().toUTC().secsTo(old) == 0) != replaced, qPrintable(tag));
        }
    }

    void ruleDirectoryCannotBeCreated()
    {
        AppConfig::instance().setNoRules(false);
        QVERIFY(QDir().mkpath(QFileInfo(rulesDirectory()).path()));
        QFile blocker(rulesDirectory());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(buildSample(true).isEmpty());
        QCOMPARE(logTexts(*m_log), (QStringList{"[Config] Failed to create rule directory:" + rulesDirectory(),
                                                  "Failed to prepare routing rules"}));
    }

    void ruleSetCannotBePublished()
    {
        AppConfig::instance().setNoRules(false);
        const QString target = rulesDirectory() + "/geosite-geolocation-cn.srs";
        QVERIFY(QDir().mkpath(target));
        QVERIFY(buildSample(true).isEmpty());
        const QStringList lines = logTexts(*m_log);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith("[Config] Failed to publish rule:" + target), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), QString("Failed to prepare routing rules"));
        // What was published before the failure stays.
        QCOMPARE(fileBytes(rulesDirectory() + "/geosite-cn.srs"), resourceBytes("geosite-cn"));
        QVERIFY(!QFileInfo::exists(rulesDirectory() + "/geoip-cn.srs"));
    }
};

QTEST_GUILESS_MAIN(TestConfigBuilder)
#include "tst_configbuilder.moc"
