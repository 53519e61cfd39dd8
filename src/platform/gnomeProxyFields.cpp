#include "platform/gnomeProxyFields.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

// Loopback in the forms GNOME's ignore-hosts understands.
const char *const kLoopbackHosts[] = {"localhost", "127.0.0.0/8", "::1"};

const char kHttp[] = "http";
const char kHttps[] = "https";
const char kSocks[] = "socks";

// The endpoint of a legacy snapshot: "host:port", the host in brackets when it holds a ':'.
QString endpointText(const GnomeProxyFields::Endpoint &e)
{
    const QString host = e.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + e.host + QLatin1Char(']') : e.host;
    return host + QLatin1Char(':') + QString::number(e.port);
}

// Only a text that endpointText gives back exactly.
bool parseEndpoint(QStringView text, GnomeProxyFields::Endpoint &out)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return false;
    QStringView host = text.left(colon);
    // A host without a ':' was written as it is, brackets and all.
    if (host.contains(QLatin1Char(':')) && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    const GnomeProxyFields::Endpoint endpoint{host.toString(), port};
    if (endpointText(endpoint) != text)
        return false;
    out = endpoint;
    return true;
}

QJsonObject endpointJson(const GnomeProxyFields::Endpoint &e)
{
    return {{QStringLiteral("host"), e.host}, {QStringLiteral("port"), e.port}};
}

bool isWholeInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double n = value.toDouble();
    return std::floor(n) == n && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
}

bool readEndpoint(const QJsonObject &object, const char *name, GnomeProxyFields::Reading reading,
                  GnomeProxyFields::Endpoint &endpoint)
{
    const bool all = reading == GnomeProxyFields::Reading::Record;
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined())
        return !all;
    if (!value.isObject())
        return false;
    const QJsonValue host = value.toObject().value(QStringLiteral("host"));
    const QJsonValue port = value.toObject().value(QStringLiteral("port"));
    if (all && (host.isUndefined() || port.isUndefined()))
        return false;
    if ((!host.isUndefined() && !host.isString()) || (!port.isUndefined() && !isWholeInt(port)))
        return false;
    if (host.isString())
        endpoint.host = host.toString();
    if (!port.isUndefined())
        endpoint.port = int(port.toDouble());
    return true;
}

} // namespace

QString GnomeProxyFields::firstDifference(const GnomeProxyFields &other) const
{
    if (mode != other.mode)
        return QStringLiteral("mode");
    if (autoconfigUrl != other.autoconfigUrl)
        return QStringLiteral("autoconfig-url");
    if (ignoreHosts != other.ignoreHosts)
        return QStringLiteral("ignore-hosts");
    if (!(http == other.http))
        return QLatin1String(kHttp);
    if (!(https == other.https))
        return QLatin1String(kHttps);
    if (!(socks == other.socks))
        return QLatin1String(kSocks);
    return QString();
}

GnomeProxyFields GnomeProxyFields::ownedAt(int port) const
{
    GnomeProxyFields o = *this;
    o.mode = QStringLiteral("manual");
    o.http = o.https = o.socks = {QStringLiteral("127.0.0.1"), port};
    // Host names compare without case and surrounding blanks; GNOME's default list already
    // holds the loopback entries.
    QStringList entries = ignoreHosts;
    for (const char *loopback : kLoopbackHosts)
        entries << QLatin1String(loopback);
    o.ignoreHosts.clear();
    QSet<QString> seen;
    for (const QString &entry : std::as_const(entries)) {
        const QString key = entry.trimmed().toLower();
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        o.ignoreHosts << entry;
    }
    return o;
}

QJsonObject GnomeProxyFields::toJson() const
{
    return {{QStringLiteral("mode"), mode},
            {QStringLiteral("autoconfig-url"), autoconfigUrl},
            {QStringLiteral("ignore-hosts"), QJsonArray::fromStringList(ignoreHosts)},
            {QLatin1String(kHttp), endpointJson(http)},
            {QLatin1String(kHttps), endpointJson(https)},
            {QLatin1String(kSocks), endpointJson(socks)}};
}

bool GnomeProxyFields::isGnomeMode(const QString &mode)
{
    return mode == QLatin1String("none") || mode == QLatin1String("manual") || mode == QLatin1String("auto");
}

bool GnomeProxyFields::fromJson(const QJsonObject &object, Reading reading, GnomeProxyFields &out)
{
    const bool all = reading == Reading::Record;
    GnomeProxyFields f;
    for (const char *key : {"mode", "autoconfig-url", "ignore-hosts"}) {
        if (all && !object.contains(QLatin1String(key)))
            return false;
    }
    if (object.contains(QStringLiteral("mode"))) {
        const QJsonValue mode = object.value(QStringLiteral("mode"));
        if (!mode.isString() || (all && !isGnomeMode(mode.toString())))
            return false;
        f.mode = mode.toString();
    }
    if (object.contains(QStringLiteral("autoconfig-url"))) {
        const QJsonValue url = object.value(QStringLiteral("autoconfig-url"));
        if (!url.isString())
            return false;
        f.autoconfigUrl = url.toString();
    }
    if (object.contains(QStringLiteral("ignore-hosts"))) {
        const QJsonValue hosts = object.value(QStringLiteral("ignore-hosts"));
        if (!hosts.isArray())
            return false;
        f.ignoreHosts.clear();
        for (const QJsonValue h : hosts.toArray()) {
            if (!h.isString())
                return false;
            f.ignoreHosts << h.toString();
        }
    }
    if (!readEndpoint(object, kHttp, reading, f.http) || !readEndpoint(object, kHttps, reading, f.https)
        || !readEndpoint(object, kSocks, reading, f.socks))
        return false;
    out = f;
    return true;
}

ProxySettings GnomeProxyFields::toSettings() const
{
    ProxySettings s;
    if (mode == QLatin1String("manual"))
        s.flags = ProxySettings::Direct | ProxySettings::Manual;
    else if (mode == QLatin1String("auto"))
        s.flags = ProxySettings::Direct | ProxySettings::AutoConfigUrl;
    else
        s.flags = ProxySettings::Direct;
    s.server = QStringLiteral("http=%1;https=%2;socks=%3")
                   .arg(endpointText(http), endpointText(https), endpointText(socks));
    s.bypass = ignoreHosts.join(QLatin1Char(';'));
    s.pac = autoconfigUrl;
    return s;
}

bool GnomeProxyFields::fromSettings(const ProxySettings &settings, GnomeProxyFields &out)
{
    GnomeProxyFields f;
    if (settings.flags & ProxySettings::Manual)
        f.mode = QStringLiteral("manual");
    else if (settings.flags & (ProxySettings::AutoConfigUrl | ProxySettings::AutoDetect))
        f.mode = QStringLiteral("auto");
    f.autoconfigUrl = settings.pac;
    f.ignoreHosts = settings.bypass.isEmpty() ? QStringList() : settings.bypass.split(QLatin1Char(';'));

    // A host may hold ";https=" or ";socks=" itself: every way of cutting the list into its
    // three entries is tried, and the snapshot is read only when exactly one of them fits.
    const QString &server = settings.server;
    const QString httpKey = QStringLiteral("http=");
    const QString httpsKey = QStringLiteral(";https=");
    const QString socksKey = QStringLiteral(";socks=");
    if (!server.startsWith(httpKey))
        return false;
    int readings = 0;
    for (qsizetype i = server.indexOf(httpsKey); i >= 0; i = server.indexOf(httpsKey, i + 1)) {
        for (qsizetype j = server.indexOf(socksKey, i + httpsKey.size()); j >= 0;
             j = server.indexOf(socksKey, j + 1)) {
            const QStringView text(server);
            Endpoint http, https, socks;
            if (parseEndpoint(text.mid(httpKey.size(), i - httpKey.size()), http)
                && parseEndpoint(text.mid(i + httpsKey.size(), j - i - httpsKey.size()), https)
                && parseEndpoint(text.mid(j + socksKey.size()), socks)) {
                ++readings;
                f.http = http;
                f.https = https;
                f.socks = socks;
            }
        }
    }
    if (readings != 1 || f.toSettings() != settings)
        return false;
    out = f;
    return true;
}
