#include "config/configBuilder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include "buildInfo.h"
#include "config/appConfig.h"
#include "config/networkAdapters.h"
#include "config/outboundBuilders.h"
#include "foundation/jsonObjectBuilder.h"
#include "logger/logger.h"
#include "logger/sensitiveValueRegistry.h"

using namespace Qt::StringLiterals;

namespace {

const QString kDirectTag = QStringLiteral("direct");
const QString kAlibaba = QStringLiteral("alibaba");
const QString kIpv4Only = QStringLiteral("ipv4_only");

QJsonArray strings(std::initializer_list<const char *> values)
{
    QJsonArray array;
    for (const char *value : values)
        array.append(QString::fromLatin1(value));
    return array;
}

QJsonObject dnsServer(const char *tag, const char *address)
{
    return QJsonObject{{QStringLiteral("tag"), QString::fromLatin1(tag)},
                       {QStringLiteral("type"), QStringLiteral("https")},
                       {QStringLiteral("server"), QString::fromLatin1(address)}};
}

QJsonObject proxiedDnsServer(const char *tag, const char *address, const QString &detour)
{
    QJsonObject server = dnsServer(tag, address);
    server.insert(QStringLiteral("detour"), detour);
    return server;
}

QJsonObject logicalOr(const QJsonArray &rules, const char *action)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("logical")},
                       {QStringLiteral("mode"), QStringLiteral("or")},
                       {QStringLiteral("rules"), rules},
                       {QStringLiteral("action"), QString::fromLatin1(action)}};
}

QJsonArray routeRules(bool noRules)
{
    const QString ownProcess = QStringLiteral("(?i).*")
                               + QRegularExpression::escape(QString::fromUtf8(BuildInfo::displayName))
                               + QStringLiteral(".*");
    QJsonArray rules{
        QJsonObject{{QStringLiteral("action"), QStringLiteral("sniff")}},
        QJsonObject{{QStringLiteral("process_path_regex"), ownProcess}, {QStringLiteral("outbound"), kDirectTag}},
        logicalOr(QJsonArray{QJsonObject{{QStringLiteral("protocol"), strings({"dns"})}},
                             QJsonObject{{QStringLiteral("port"), QJsonArray{53}}}},
                  "hijack-dns"),
        QJsonObject{{QStringLiteral("ip_is_private"), true}, {QStringLiteral("outbound"), kDirectTag}},
        QJsonObject{{QStringLiteral("ip_version"), 6}, {QStringLiteral("action"), QStringLiteral("reject")}},
        logicalOr(QJsonArray{QJsonObject{{QStringLiteral("port"), QJsonArray{853}}},
                             QJsonObject{{QStringLiteral("network"), strings({"udp"})},
                                         {QStringLiteral("port"), QJsonArray{443}}},
                             QJsonObject{{QStringLiteral("protocol"), strings({"stun"})}}},
                  "reject"),
    };
    if (!noRules) {
        rules.append(QJsonObject{{QStringLiteral("rule_set"), strings({"geosite-cn", "geosite-geolocation-cn"})},
                                 {QStringLiteral("outbound"), kDirectTag}});
        rules.append(
            QJsonObject{{QStringLiteral("rule_set"), strings({"geoip-cn"})}, {QStringLiteral("outbound"), kDirectTag}});
    }
    return rules;
}

// Writes one bundled rule set into the rule directory unless an identical copy is there.
bool publishRuleSet(const QString &directory, const QString &fileName)
{
    QFile source(QStringLiteral(":/rules/") + fileName);
    if (!source.open(QIODevice::ReadOnly)) {
        Logger() << "[Config] Failed to open bundled rule:" << fileName << source.errorString();
        return false;
    }
    const QByteArray bytes = source.readAll();
    if (bytes.isEmpty() || source.error() != QFileDevice::NoError) {
        Logger() << "[Config] Failed to read bundled rule:" << fileName << source.errorString();
        return false;
    }

    const QString targetPath = directory + QLatin1Char('/') + fileName;
    QFile existing(targetPath);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray current = existing.readAll();
        if (existing.error() == QFileDevice::NoError && current == bytes)
            return true;
        existing.close();
    }

    // An engine started earlier must never see a half-written file.
    QSaveFile target(targetPath);
    target.setDirectWriteFallback(false);
    const bool written = target.open(QIODevice::WriteOnly)
                         && target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                         && target.write(bytes) == bytes.size() && target.commit();
    if (!written) {
        Logger() << "[Config] Failed to publish rule:" << targetPath << target.errorString();
        target.cancelWriting();
        return false;
    }
    return true;
}

} // namespace

QStringList ruleSetTags()
{
    return {QStringLiteral("geosite-cn"), QStringLiteral("geosite-geolocation-cn"),
            QStringLiteral("geosite-geolocation-!cn"), QStringLiteral("geoip-cn")};
}

QJsonObject buildConfig(const QJsonArray &outbounds, const QStringList &tags, const QString &controller,
                        const QString &secret, const QString &selectorTag, bool tun, const QString &selectorDefault,
                        int mixedPort, OutboundValues values)
{
    if (tags.isEmpty()) {
        Logger() << "No valid configurations found";
        return {};
    }
    const QJsonArray outboundList = createOutbounds(outbounds, tags, selectorTag, selectorDefault, values);
    if (outboundList.isEmpty()) {
        Logger() << "Failed to create outbounds";
        return {};
    }
    const QJsonObject route = createRoute(selectorTag);
    if (route.isEmpty()) {
        Logger() << "Failed to prepare routing rules";
        return {};
    }
    return QJsonObject{
        {QStringLiteral("outbounds"), outboundList},
        {QStringLiteral("log"), createLog()},
        {QStringLiteral("dns"), createDns(selectorTag)},
        {QStringLiteral("inbounds"), createInbounds(tun, mixedPort)},
        {QStringLiteral("route"), route},
        {QStringLiteral("experimental"), createExperimental(controller, secret)},
    };
}

QJsonArray createOutbounds(const QJsonArray &outbounds, const QStringList &tags, const QString &selectorTag,
                           const QString &selectorDefault, OutboundValues values)
{
    const QJsonObject selector = createSelector(tags, selectorTag, selectorDefault);
    if (selector.isEmpty())
        return {};

    QJsonArray result;
    QHash<QString, qsizetype> positionByTag;
    positionByTag.reserve(outbounds.size() + 2);
    // The outbounds, then the selector and "direct"; a later one replaces an earlier one
    // of the same tag in its place. Objects are copied only where they change.
    // The selector and "direct" carry nothing sensitive.
    const auto add = [&](QJsonObject outbound, OutboundValues registration) {
        if (registration == OutboundValues::Register)
            registerSensitiveValues(outbound);
        const QJsonValue tls = outbound.value("tls"_L1);
        if (tls.isObject()) {
            QJsonObject fixed = tls.toObject();
            if (normalizeTlsOptions(fixed))
                outbound.insert("tls"_L1, fixed);
        }
        outbound.remove("tcp_fast_open"_L1);
        const QString tag = outbound.value("tag"_L1).toString();
        const auto known = positionByTag.constFind(tag);
        if (known != positionByTag.constEnd()) {
            result.replace(*known, outbound);
        } else {
            positionByTag.insert(tag, result.size());
            result.append(outbound);
        }
    };
    for (const QJsonValue &element : outbounds)
        add(element.toObject(), values);
    add(selector, OutboundValues::AlreadyRegistered);
    add(createDirect(), OutboundValues::AlreadyRegistered);
    return result;
}

QJsonObject createSelector(const QStringList &tags, const QString &selectorTag, const QString &selectorDefault)
{
    const QString effectiveDefault = selectorDefault.isEmpty() ? tags.value(0) : selectorDefault;
    if (!effectiveDefault.isEmpty() && !tags.contains(effectiveDefault)) {
        Logger() << "Selector default is not present in outbound tags:" << effectiveDefault;
        return {};
    }
    JsonObjectBuilder selector;
    selector.addString("type"_L1, u"selector")
        .addString("tag"_L1, selectorTag)
        .addStrings("outbounds"_L1, tags)
        .addStringIfNotEmpty("default"_L1, effectiveDefault);
    return selector.object();
}

QJsonObject createDirect()
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("direct")}, {QStringLiteral("tag"), kDirectTag}};
}

QJsonObject createRoute(const QString &selectorTag)
{
    const bool noRules = AppConfig::instance().noRules();
    QJsonObject route;
    if (!noRules) {
        const QStringList tags = ruleSetTags();
        const QString directory = extractRuleSets(tags);
        if (directory.isEmpty())
            return {};
        QJsonArray ruleSets;
        for (const QString &tag : tags) {
            ruleSets.append(QJsonObject{{QStringLiteral("tag"), tag},
                                        {QStringLiteral("type"), QStringLiteral("local")},
                                        {QStringLiteral("format"), QStringLiteral("binary")},
                                        {QStringLiteral("path"), directory + QLatin1Char('/') + tag + QStringLiteral(".srs")}});
        }
        route.insert(QStringLiteral("rule_set"), ruleSets);
    }
    route.insert(QStringLiteral("rules"), routeRules(noRules));
    route.insert(QStringLiteral("default_domain_resolver"),
                 QJsonObject{{QStringLiteral("server"), kAlibaba}, {QStringLiteral("strategy"), kIpv4Only}});
    route.insert(QStringLiteral("final"), selectorTag);
    route.insert(QStringLiteral("auto_detect_interface"), true);
    return route;
}

QString extractRuleSets(const QStringList &tags)
{
    const QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dataLocation.isEmpty()) {
        Logger() << "[Config] Application data directory is unavailable";
        return {};
    }
    const QString directory = dataLocation + QStringLiteral("/rules");
    if (!QDir().mkpath(directory)) {
        Logger() << "[Config] Failed to create rule directory:" << directory;
        return {};
    }
    for (const QString &tag : tags) {
        if (!publishRuleSet(directory, tag + QStringLiteral(".srs")))
            return {};
    }
    return directory;
}

QJsonObject createLog()
{
    return QJsonObject{{QStringLiteral("level"), QStringLiteral("warn")},
                       {QStringLiteral("timestamp"), true},
                       {QStringLiteral("output"), QStringLiteral("stdout")}};
}

QJsonObject createDns(const QString &selectorTag)
{
    QJsonObject dns{
        {QStringLiteral("servers"), QJsonArray{proxiedDnsServer("google", "8.8.8.8", selectorTag),
                                              proxiedDnsServer("cloudflare", "1.1.1.1", selectorTag),
                                              dnsServer("alibaba", "223.5.5.5")}},
        {QStringLiteral("strategy"), kIpv4Only},
        {QStringLiteral("independent_cache"), true},
        {QStringLiteral("final"), QStringLiteral("google")},
    };
    if (!AppConfig::instance().noRules()) {
        dns.insert(QStringLiteral("rules"),
                   QJsonArray{QJsonObject{{QStringLiteral("rule_set"), strings({"geosite-cn", "geosite-geolocation-cn"})},
                                          {QStringLiteral("server"), kAlibaba}}});
    }
    return dns;
}

QJsonArray createInbounds(bool tun, int mixedPort)
{
    if (!tun)
        return QJsonArray{createMixed(mixedPort)};
    QJsonArray inbounds{createTun()};
    if (AppConfig::instance().lanProxy())
        inbounds.append(createMixed(mixedPort));
    return inbounds;
}

QJsonObject createTun()
{
    QJsonArray addresses{QStringLiteral("172.19.0.1/30")};
    if (hasIpv6Adapter(networkAdapters()))
        addresses.append(QStringLiteral("fdfe:dcba:9876::1/126"));
    else
        Logger() << "[Config] IPv6 is disabled on this system; TUN is IPv4-only";
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("tun")},
                       {QStringLiteral("tag"), QStringLiteral("tun-in")},
                       {QStringLiteral("address"), addresses},
                       {QStringLiteral("auto_route"), true},
                       {QStringLiteral("stack"), QStringLiteral("system")},
                       {QStringLiteral("mtu"), 1400},
                       {QStringLiteral("strict_route"), true}};
}

QJsonObject createMixed(int mixedPort)
{
    const bool lan = AppConfig::instance().lanProxy();
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("mixed")},
                       {QStringLiteral("tag"), QStringLiteral("mixed-in")},
                       {QStringLiteral("listen"), lan ? QStringLiteral("0.0.0.0") : QStringLiteral("127.0.0.1")},
                       {QStringLiteral("listen_port"), mixedPort}};
}

QJsonObject createExperimental(const QString &controller, const QString &secret)
{
    QJsonObject experimental{{QStringLiteral("cache_file"), QJsonObject{{QStringLiteral("enabled"), false}}}};
    if (!controller.isEmpty()) {
        experimental.insert(QStringLiteral("clash_api"),
                            QJsonObject{{QStringLiteral("external_controller"), controller},
                                        {QStringLiteral("secret"), secret}});
    }
    return experimental;
}
