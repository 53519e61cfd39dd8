/*
 * Turns share links into sing-box outbound objects. The builders that accept links follow one
 * path: check the scheme, read credentials, host and port, refuse what is unusable, choose a tag,
 * read the options from the query and hand the finished object to appendOutbound. That helper adds
 * the object and its tag together, and no builder touches either list before its last refusal, so
 * the two lists grow in step. normalizeTlsOptions works on a TLS object that already exists, and
 * buildVlessOutbound writes its own TLS object in the form that function would give.
 */
#include "config/outboundBuilders.h"

#include <QRandomGenerator64>

#include "config/base64.h"
#include "config/shareLinkQuery.h"
#include "foundation/jsonObjectBuilder.h"
#include "logger/sensitiveValueRegistry.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

bool isUsablePort(int port)
{
    // port(-1) reports a missing port as -1, which fails here just as 0 and 65536 do.
    return port >= kMinPort && port <= kMaxPort;
}

// The link's fragment is its display name and becomes the tag. Without one, `prefix` must hold a
// "%1" for the random number: "ss-%1" with a draw of 42 gives "ss-42".
QString tagFor(const QUrl &link, const char *prefix)
{
    const QString fragment = link.fragment();
    if (!fragment.isEmpty())
        return fragment;
    // The 64-bit generator's own generate() returns 64 bits; calling it through the base class
    // draws the 32 bits wanted here.
    const quint32 draw = static_cast<QRandomGenerator *>(QRandomGenerator64::global())->generate();
    return QString::fromLatin1(prefix).arg(draw);
}

// Share links carry their Base64 in the standard or the URL-safe alphabet; both decode alike.
QString decodeCredentials(const QString &text)
{
    // The bytes need a name of their own, because the string_view handed to decodeBase64 points
    // into them.
    const QByteArray utf8 = text.toUtf8();
    const std::string decoded = decodeBase64(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                                             Base64Padding::Skipped, Base64Alphabet::StandardOrUrlSafe);
    return QString::fromUtf8(decoded.data(), qsizetype(decoded.size()));
}

// Splits "method:password" at the first colon; both stay empty without one.
void splitCredentials(const QString &text, QString &method, QString &password)
{
    // Later colons belong to the password: "aes-128-gcm:a:b" gives the method "aes-128-gcm" and
    // the password "a:b".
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
    // The earlier delimiter wins, since a "?" after "#" is part of the fragment: "QUJD#a?b" is cut
    // at 4, not at 6.
    if (hash >= 0 && (end < 0 || hash < end))
        end = hash;
    // "ss://BASE64/", "ss://BASE64/#tag" and "ss://BASE64/?query": the slash starts an empty
    // path. It is never the Base64's own last digit, which encodes the low bits of a port digit.
    QString authority = end < 0 ? rest : rest.left(end);
    if (authority.endsWith(QLatin1Char('/')))
        authority.chop(1);
    legacy.authority = QUrl::fromPercentEncoding(authority.toUtf8());
    // The host "legacy" only fills the place of the Base64, so that QUrl can parse the query and
    // fragment; the builder never reads it.
    legacy.details = QUrl(QStringLiteral("ss://legacy") + (end < 0 ? QString() : rest.mid(end)), QUrl::TolerantMode);
    return legacy.details.isValid();
}

bool schemeIs(const QUrl &link, std::initializer_list<const char *> schemes)
{
    // QUrl gives the scheme in lower case, so the candidates must be lower case too and the
    // comparison can be exact.
    const QString scheme = link.scheme();
    for (const char *candidate : schemes) {
        if (scheme == QLatin1String(candidate))
            return true;
    }
    return false;
}

// The members every outbound starts with.
JsonObjectBuilder serverOutbound(QStringView type, const QString &tag, const QString &host, int port)
{
    JsonObjectBuilder outbound;
    outbound.addString("type"_L1, type).addString("tag"_L1, tag).addString("server"_L1, host).addInteger("server_port"_L1, port);
    return outbound;
}

// Each transport places the host differently: "ws" as a Host header, "http" as a list,
// "httpupgrade" as a plain string. Any other type, including a missing one, leaves the builder
// empty, and the caller then writes no "transport" member.
JsonObjectBuilder vlessTransport(const ShareLinkQuery &query)
{
    const QString type = query.value("type"_L1);
    const QString path = query.value("path"_L1);
    const QString host = query.value("host"_L1);
    JsonObjectBuilder transport;
    if (type == QLatin1String("ws")) {
        transport.addString("type"_L1, type).addStringIfNotEmpty("path"_L1, path);
        if (!host.isEmpty())
            transport.addObject("headers"_L1, JsonObjectBuilder().addString("Host"_L1, host));
    } else if (type == QLatin1String("grpc")) {
        transport.addString("type"_L1, type)
            .addStringIfNotEmpty("service_name"_L1, query.value("serviceName"_L1));
    } else if (type == QLatin1String("http")) {
        transport.addString("type"_L1, type).addStringIfNotEmpty("path"_L1, path);
        if (!host.isEmpty())
            transport.addStrings("host"_L1, {host});
    } else if (type == QLatin1String("quic")) {
        transport.addString("type"_L1, type);
    } else if (type == QLatin1String("httpupgrade")) {
        transport.addString("type"_L1, type).addStringIfNotEmpty("path"_L1, path).addStringIfNotEmpty("host"_L1, host);
    }
    return transport;
}

// Whether normalizeTlsOptions would change this TLS object.
bool tlsNeedsNormalizing(const QJsonObject &tls)
{
    // Missing members need no test of their own: value() gives an undefined value, which reads as
    // false or as an empty object.
    if (!tls.value("enabled"_L1).toBool(false))
        return false;
    if (!tls.value("reality"_L1).toObject().value("enabled"_L1).toBool(false))
        return false;
    const QJsonValue utls = tls.value("utls"_L1);
    if (!utls.isObject())
        return true;
    const QJsonObject options = utls.toObject();
    // Only a JSON true counts as enabled; the string "true" or the number 1 makes the object need
    // normalizing. Once normalized, an object passes both tests, so a second run changes nothing.
    return options.value("enabled"_L1) != QJsonValue(true)
           || options.value("fingerprint"_L1).toString().trimmed().isEmpty();
}

// Appends the finished outbound and its tag. `sensitive` holds every value the outbound
// carries under a key the log registry treats as sensitive ("server", "password", "uuid"),
// registered here so that a configuration built straight from these outbounds need not
// walk them again (see OutboundValues::AlreadyRegistered).
void appendOutbound(QJsonArray &outbounds, QStringList &tags, const JsonObjectBuilder &outbound, const QString &tag,
                    std::initializer_list<const QString *> sensitive)
{
    // Registration comes before the append, so the values are known to the registry by the time
    // the outbound is in the list.
    for (const QString *value : sensitive)
        registerSensitiveValue(*value);
    outbounds.append(outbound.object());
    tags.append(tag);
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
    // A legacy link that parses has its Base64 in the host and no user info, so it takes the other
    // branch.
    if (link.isValid() && !userInfo.isEmpty() && !host.isEmpty()) {
        // SIP002: the user info is Base64 of "method:password", percent-encoded where the
        // link writes "+", "/" or "=" as escapes.
        splitCredentials(decodeCredentials(QUrl::fromPercentEncoding(link.userInfo(QUrl::FullyEncoded).toUtf8())), method, password);
    } else {
        // Legacy: the whole authority is Base64 of "method:password@host:port". A URL the
        // parser refused can only be this form, and only when its authority has no "@".
        LegacyLink legacy;
        // Without a "://" in the text, a valid link still supplies its own authority; an invalid
        // one leaves nothing to read.
        if (!readLegacyLink(linkText, legacy)) {
            if (!link.isValid())
                return false;
            legacy.authority = link.authority();
            legacy.details = link;
        }
        if (!link.isValid() && legacy.authority.contains(QLatin1Char('@')))
            return false;
        // The tag and plugin are read from these details later, so they must come from the same
        // source as the authority.
        details = legacy.details;
        const QString decoded = decodeCredentials(legacy.authority);
        const qsizetype at = decoded.lastIndexOf(QLatin1Char('@'));
        if (at >= 0) {
            splitCredentials(decoded.left(at), method, password);
            const QString server = decoded.mid(at + 1);
            // The last colon starts the port, so earlier colons stay with the host.
            const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
            if (colon >= 0) {
                host = server.left(colon);
                bool numeric = false;
                port = server.mid(colon + 1).toInt(&numeric, 10);
                // Text such as "8388x" is refused here; a number out of range is left to
                // isUsablePort.
                if (!numeric)
                    return false;
            }
        }
    }

    // Both forms meet here, so these checks hold whichever branch filled the values.
    if (host.isEmpty() || !isUsablePort(port))
        return false;
    if (method.isEmpty() || password.isEmpty())
        return false;

    const QString tag = tagFor(details, "ss-%1");
    const QString plugin = ShareLinkQuery(details).value("plugin"_L1);

    JsonObjectBuilder outbound = serverOutbound(u"shadowsocks", tag, host, port);
    outbound.addString("method"_L1, method).addString("password"_L1, password);
    if (!plugin.isEmpty()) {
        // The first semicolon ends the plugin's name and the rest is passed on unsplit:
        // "name;a=1;b=2" gives the plugin "name" and the options "a=1;b=2".
        const qsizetype semicolon = plugin.indexOf(QLatin1Char(';'));
        outbound.addString("plugin"_L1, semicolon < 0 ? QStringView(plugin) : QStringView(plugin).left(semicolon));
        if (semicolon >= 0)
            outbound.addString("plugin_opts"_L1, QStringView(plugin).mid(semicolon + 1));
    }
    appendOutbound(outbounds, tags, outbound, tag, {&host, &password});
    return true;
}

// All three schemes produce the same "hysteria2" outbound with TLS switched on. The whole user
// info is the password, so "user:pass" is not split at its colon.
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
    const ShareLinkQuery query(link);
    const QString sni = query.value("sni"_L1);
    const QString insecure = query.value("insecure"_L1);
    const QString obfs = query.value("obfs"_L1);
    const QString obfsPassword = query.value("obfs-password"_L1);

    JsonObjectBuilder tls;
    tls.addBool("enabled"_L1, true).addStringIfNotEmpty("server_name"_L1, sni);
    // Only the exact value "1" turns this on; "true" or "0" leaves the member out.
    if (insecure == QLatin1String("1"))
        tls.addBool("insecure"_L1, true);

    JsonObjectBuilder outbound = serverOutbound(u"hysteria2", tag, host, port);
    outbound.addString("password"_L1, userInfo).addObject("tls"_L1, tls);
    if (!obfs.isEmpty()) {
        outbound.addObject("obfs"_L1,
                           JsonObjectBuilder().addString("type"_L1, obfs).addStringIfNotEmpty("password"_L1, obfsPassword));
    }
    const QString none;
    // The list holds pointers, so the empty string needs a named variable. An obfs-password given
    // without obfs is not written to the outbound and is therefore not registered either.
    appendOutbound(outbounds, tags, outbound, tag, {&host, &userInfo, obfs.isEmpty() ? &none : &obfsPassword});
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
    const ShareLinkQuery query(link);
    const QString security = query.value("security"_L1);

    JsonObjectBuilder outbound = serverOutbound(u"vless", tag, host, port);
    outbound.addString("uuid"_L1, uuid)
        .addString("packet_encoding"_L1, u"xudp")
        .addStringIfNotEmpty("flow"_L1, query.value("flow"_L1));

    // REALITY is written inside the TLS object, so it enables TLS as well. Any security value
    // other than "tls" and "reality" yields no "tls" member.
    const bool reality = security == QLatin1String("reality");
    if (security == QLatin1String("tls") || reality) {
        JsonObjectBuilder tls;
        tls.addBool("enabled"_L1, true).addStringIfNotEmpty("server_name"_L1, query.value("sni"_L1));
        const QString alpn = query.value("alpn"_L1);
        // "h2,http/1.1" becomes the list "h2", "http/1.1".
        if (!alpn.isEmpty())
            tls.addStrings("alpn"_L1, alpn.split(QLatin1Char(',')));
        // Already in the form normalizeTlsOptions gives: REALITY always comes with uTLS,
        // "chrome" unless the link names a fingerprint.
        const QString fingerprint = query.value("fp"_L1);
        // Plain TLS gets uTLS only when the link names a fingerprint. A blank one, such as "%20",
        // becomes "chrome" under REALITY but is kept as given under plain TLS.
        if (!fingerprint.isEmpty() || reality) {
            tls.addObject("utls"_L1, JsonObjectBuilder().addBool("enabled"_L1, true).addString(
                                          "fingerprint"_L1, reality && fingerprint.trimmed().isEmpty()
                                                                ? QStringView(u"chrome")
                                                                : QStringView(fingerprint)));
        }
        if (reality) {
            tls.addObject("reality"_L1, JsonObjectBuilder()
                                            .addBool("enabled"_L1, true)
                                            .addStringIfNotEmpty("public_key"_L1, query.value("pbk"_L1))
                                            .addStringIfNotEmpty("short_id"_L1, query.value("sid"_L1)));
        }
        outbound.addObject("tls"_L1, tls);
    }

    const JsonObjectBuilder transport = vlessTransport(query);
    if (!transport.isEmpty())
        outbound.addObject("transport"_L1, transport);
    if (query.value("tfo"_L1) == QLatin1String("1"))
        outbound.addBool("tcp_fast_open"_L1, true);

    appendOutbound(outbounds, tags, outbound, tag, {&host, &uuid});
    return true;
}

// Its row in outboundBuilders is not null, so hasOutboundBuilder answers true for "vmess" although
// buildOutbound returns false.
bool buildVmessOutbound(const QUrl &, QJsonArray &, QStringList &, const QString &)
{
    return false;
}

// As with Vmess, the scheme is known and has a row, but the lists stay untouched.
bool buildTrojanOutbound(const QUrl &, QJsonArray &, QStringList &, const QString &)
{
    return false;
}

bool normalizeTlsOptions(QJsonObject &tls)
{
    if (!tlsNeedsNormalizing(tls))
        return false;
    // A missing or non-object "utls" reads as an empty object and is built afresh; an existing one
    // keeps its other members and a non-blank fingerprint.
    QJsonObject utls = tls.value("utls"_L1).toObject();
    utls.insert("enabled"_L1, true);
    if (utls.value("fingerprint"_L1).toString().trimmed().isEmpty())
        utls.insert("fingerprint"_L1, QStringLiteral("chrome"));
    // `utls` is a copy, so the change reaches the TLS object only through this insert.
    tls.insert("utls"_L1, utls);
    return true;
}
