#include "config/outboundBuilders.h"

#include <QRandomGenerator64>
#include <QUrlQuery>

#include "config/base64.h"

namespace {

constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

bool isUsablePort(int port)
{
    return port >= kMinPort && port <= kMaxPort;
}

QString tagFor(const QUrl &link, const char *prefix)
{
    const QString fragment = link.fragment();
    if (!fragment.isEmpty())
        return fragment;
    const quint32 draw = static_cast<QRandomGenerator *>(QRandomGenerator64::global())->generate();
    return QString::fromLatin1(prefix).arg(draw);
}

// Share links carry their Base64 in the standard or the URL-safe alphabet; both decode alike.
QString decodeCredentials(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string decoded = decodeBase64(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                                             Base64Padding::Skipped, Base64Alphabet::StandardOrUrlSafe);
    return QString::fromUtf8(decoded.data(), qsizetype(decoded.size()));
}

// Splits "method:password" at the first colon; both stay empty without one.
void splitCredentials(const QString &text, QString &method, QString &password)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    method = text.left(colon);
    password = text.mid(colon + 1);
}

// The legacy form read from the link text: the URL parser lower-cases the host, where
// that form's Base64 lands, and refuses a host with "+" or "=" in it.
struct LegacyLink
{
    QString authority; // percent-decoded
    QUrl details;      // the link's query and fragment
};

bool readLegacyLink(const QString &linkText, LegacyLink &legacy)
{
    const qsizetype start = linkText.indexOf(QLatin1String("://"));
    if (start < 0)
        return false;
    const QString rest = linkText.mid(start + 3);
    qsizetype end = rest.indexOf(QLatin1Char('?'));
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0 && (end < 0 || hash < end))
        end = hash;
    // "ss://BASE64/", "ss://BASE64/#tag" and "ss://BASE64/?query": the slash starts an empty
    // path. It is never the Base64's own last digit, which encodes the low bits of a port digit.
    QString authority = end < 0 ? rest : rest.left(end);
    if (authority.endsWith(QLatin1Char('/')))
        authority.chop(1);
    legacy.authority = QUrl::fromPercentEncoding(authority.toUtf8());
    legacy.details = QUrl(QStringLiteral("ss://legacy") + (end < 0 ? QString() : rest.mid(end)), QUrl::TolerantMode);
    return legacy.details.isValid();
}

bool schemeIs(const QUrl &link, std::initializer_list<const char *> schemes)
{
    const QString scheme = link.scheme();
    for (const char *candidate : schemes) {
        if (scheme == QLatin1String(candidate))
            return true;
    }
    return false;
}

void insertIfNotEmpty(QJsonObject &object, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        object.insert(key, value);
}

QJsonObject vlessTransport(const QUrlQuery &query)
{
    const QString type = query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
    const QString path = query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    const QString host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    QJsonObject transport;
    if (type == QLatin1String("ws")) {
        transport.insert(QStringLiteral("type"), type);
        insertIfNotEmpty(transport, QStringLiteral("path"), path);
        if (!host.isEmpty())
            transport.insert(QStringLiteral("headers"), QJsonObject{{QStringLiteral("Host"), host}});
    } else if (type == QLatin1String("grpc")) {
        transport.insert(QStringLiteral("type"), type);
        insertIfNotEmpty(transport, QStringLiteral("service_name"),
                         query.queryItemValue(QStringLiteral("serviceName"), QUrl::FullyDecoded));
    } else if (type == QLatin1String("http")) {
        transport.insert(QStringLiteral("type"), type);
        insertIfNotEmpty(transport, QStringLiteral("path"), path);
        if (!host.isEmpty())
            transport.insert(QStringLiteral("host"), QJsonArray{host});
    } else if (type == QLatin1String("quic")) {
        transport.insert(QStringLiteral("type"), type);
    } else if (type == QLatin1String("httpupgrade")) {
        transport.insert(QStringLiteral("type"), type);
        insertIfNotEmpty(transport, QStringLiteral("path"), path);
        insertIfNotEmpty(transport, QStringLiteral("host"), host);
    }
    return transport;
}

} // namespace

bool buildShadowsocksOutbound(const QUrl &link, QJsonArray &outbounds, QStringList &tags, const QString &linkText)
{
    if (!schemeIs(link, {"ss"}))
        return false;

    QString host = link.host(QUrl::FullyDecoded);
    int port = link.port(-1);
    QString method;
    QString password;
    QUrl details = link;

    const QString userInfo = link.userInfo();
    if (link.isValid() && !userInfo.isEmpty() && !host.isEmpty()) {
        // SIP002: the user info is Base64 of "method:password", percent-encoded where the
        // link writes "+", "/" or "=" as escapes.
        splitCredentials(decodeCredentials(QUrl::fromPercentEncoding(link.userInfo(QUrl::FullyEncoded).toUtf8())), method, password);
    } else {
        // Legacy: the whole authority is Base64 of "method:password@host:port". A URL the
        // parser refused can only be this form, and only when its authority has no "@".
        LegacyLink legacy;
        if (!readLegacyLink(linkText, legacy)) {
            if (!link.isValid())
                return false;
            legacy.authority = link.authority();
            legacy.details = link;
        }
        if (!link.isValid() && legacy.authority.contains(QLatin1Char('@')))
            return false;
        details = legacy.details;
        const QString decoded = decodeCredentials(legacy.authority);
        const qsizetype at = decoded.lastIndexOf(QLatin1Char('@'));
        if (at >= 0) {
            splitCredentials(decoded.left(at), method, password);
            const QString server = decoded.mid(at + 1);
            const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
            if (colon >= 0) {
                host = server.left(colon);
                bool numeric = false;
                port = server.mid(colon + 1).toInt(&numeric, 10);
                if (!numeric)
                    return false;
            }
        }
    }

    if (host.isEmpty() || !isUsablePort(port))
        return false;
    if (method.isEmpty() || password.isEmpty())
        return false;

    const QString tag = tagFor(details, "ss-%1");
    const QString plugin = QUrlQuery(details).queryItemValue(QStringLiteral("plugin"), QUrl::FullyDecoded);

    QJsonObject outbound{
        {QStringLiteral("type"), QStringLiteral("shadowsocks")},
        {QStringLiteral("tag"), tag},
        {QStringLiteral("server"), host},
        {QStringLiteral("server_port"), port},
        {QStringLiteral("method"), method},
        {QStringLiteral("password"), password},
    };
    if (!plugin.isEmpty()) {
        const qsizetype semicolon = plugin.indexOf(QLatin1Char(';'));
        outbound.insert(QStringLiteral("plugin"), semicolon < 0 ? plugin : plugin.left(semicolon));
        if (semicolon >= 0)
            outbound.insert(QStringLiteral("plugin_opts"), plugin.mid(semicolon + 1));
    }
    outbounds.append(outbound);
    tags.append(tag);
    return true;
}

bool buildHysteriaOutbound(const QUrl &link, QJsonArray &outbounds, QStringList &tags, const QString &)
{
    if (!link.isValid() || !schemeIs(link, {"hysteria2", "hysteria", "hy2"}))
        return false;

    const QString host = link.host(QUrl::FullyDecoded);
    const int port = link.port(-1);
    const QString userInfo = link.userInfo();
    if (host.isEmpty() || !isUsablePort(port) || userInfo.isEmpty())
        return false;

    const QString tag = tagFor(link, "hysteria-%1");
    const QUrlQuery query(link);
    const QString sni = query.queryItemValue(QStringLiteral("sni"), QUrl::FullyDecoded);
    const QString insecure = query.queryItemValue(QStringLiteral("insecure"), QUrl::FullyDecoded);
    const QString obfs = query.queryItemValue(QStringLiteral("obfs"), QUrl::FullyDecoded);
    const QString obfsPassword = query.queryItemValue(QStringLiteral("obfs-password"), QUrl::FullyDecoded);

    QJsonObject tls{{QStringLiteral("enabled"), true}};
    insertIfNotEmpty(tls, QStringLiteral("server_name"), sni);
    if (insecure == QLatin1String("1"))
        tls.insert(QStringLiteral("insecure"), true);

    QJsonObject outbound{
        {QStringLiteral("type"), QStringLiteral("hysteria2")},
        {QStringLiteral("tag"), tag},
        {QStringLiteral("server"), host},
        {QStringLiteral("server_port"), port},
        {QStringLiteral("password"), userInfo},
        {QStringLiteral("tls"), tls},
    };
    if (!obfs.isEmpty()) {
        QJsonObject obfsObject{{QStringLiteral("type"), obfs}};
        insertIfNotEmpty(obfsObject, QStringLiteral("password"), obfsPassword);
        outbound.insert(QStringLiteral("obfs"), obfsObject);
    }
    outbounds.append(outbound);
    tags.append(tag);
    return true;
}

bool buildVlessOutbound(const QUrl &link, QJsonArray &outbounds, QStringList &tags, const QString &)
{
    if (!link.isValid() || !schemeIs(link, {"vless"}))
        return false;

    const QString uuid = link.userName(QUrl::FullyDecoded);
    const QString host = link.host(QUrl::FullyDecoded);
    const int port = link.port(-1);
    if (!isUsablePort(port))
        return false;

    const QString tag = tagFor(link, "vless-%1");
    const QUrlQuery query(link);
    const auto item = [&query](const char *name) {
        return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    const QString security = item("security");

    QJsonObject outbound{
        {QStringLiteral("type"), QStringLiteral("vless")},
        {QStringLiteral("tag"), tag},
        {QStringLiteral("server"), host},
        {QStringLiteral("server_port"), port},
        {QStringLiteral("uuid"), uuid},
        {QStringLiteral("packet_encoding"), QStringLiteral("xudp")},
    };
    insertIfNotEmpty(outbound, QStringLiteral("flow"), item("flow"));

    if (security == QLatin1String("tls") || security == QLatin1String("reality")) {
        QJsonObject tls{{QStringLiteral("enabled"), true}};
        insertIfNotEmpty(tls, QStringLiteral("server_name"), item("sni"));
        const QString alpn = item("alpn");
        if (!alpn.isEmpty())
            tls.insert(QStringLiteral("alpn"), QJsonArray::fromStringList(alpn.split(QLatin1Char(','))));
        const QString fingerprint = item("fp");
        if (!fingerprint.isEmpty())
            tls.insert(QStringLiteral("utls"),
                       QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("fingerprint"), fingerprint}});
        if (security == QLatin1String("reality")) {
            QJsonObject reality{{QStringLiteral("enabled"), true}};
            insertIfNotEmpty(reality, QStringLiteral("public_key"), item("pbk"));
            insertIfNotEmpty(reality, QStringLiteral("short_id"), item("sid"));
            tls.insert(QStringLiteral("reality"), reality);
        }
        normalizeTlsOptions(tls);
        outbound.insert(QStringLiteral("tls"), tls);
    }

    const QJsonObject transport = vlessTransport(query);
    if (!transport.isEmpty())
        outbound.insert(QStringLiteral("transport"), transport);
    if (item("tfo") == QLatin1String("1"))
        outbound.insert(QStringLiteral("tcp_fast_open"), true);

    outbounds.append(outbound);
    tags.append(tag);
    return true;
}

bool buildVmessOutbound(const QUrl &, QJsonArray &, QStringList &, const QString &)
{
    return false;
}

bool buildTrojanOutbound(const QUrl &, QJsonArray &, QStringList &, const QString &)
{
    return false;
}

void normalizeTlsOptions(QJsonObject &tls)
{
    if (!tls.value(QStringLiteral("enabled")).toBool(false))
        return;
    if (!tls.value(QStringLiteral("reality")).toObject().value(QStringLiteral("enabled")).toBool(false))
        return;
    QJsonObject utls = tls.value(QStringLiteral("utls")).toObject();
    utls.insert(QStringLiteral("enabled"), true);
    if (utls.value(QStringLiteral("fingerprint")).toString().trimmed().isEmpty())
        utls.insert(QStringLiteral("fingerprint"), QStringLiteral("chrome"));
    tls.insert(QStringLiteral("utls"), utls);
}
