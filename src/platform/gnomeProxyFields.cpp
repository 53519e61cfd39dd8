#include "platform/gnomeProxyFields.h"

namespace {

QString endpointText(const GnomeProxyFields::Endpoint &e)
{
    const QString host = e.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + e.host + QLatin1Char(']') : e.host;
    return host + QLatin1Char(':') + QString::number(e.port);
}

bool parseEndpoint(const QString &text, GnomeProxyFields::Endpoint &out)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    out = {host, port};
    return true;
}

} // namespace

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

bool GnomeProxyFields::fromSettings(const ProxySettings &settings, GnomeProxyFields &out, QString &error)
{
    GnomeProxyFields f;
    if (settings.flags & ProxySettings::Manual)
        f.mode = QStringLiteral("manual");
    else if (settings.flags & (ProxySettings::AutoConfigUrl | ProxySettings::AutoDetect))
        f.mode = QStringLiteral("auto");
    else
        f.mode = QStringLiteral("none");
    f.autoconfigUrl = settings.pac;
    f.ignoreHosts = settings.bypass.isEmpty() ? QStringList() : settings.bypass.split(QLatin1Char(';'));
    f.http = {};
    if (!settings.server.isEmpty()) {
        for (const QString &entry : settings.server.split(QLatin1Char(';'))) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            Endpoint endpoint;
            if (eq < 0 || !parseEndpoint(entry.mid(eq + 1), endpoint)) {
                error = QStringLiteral("unreadable proxy server entry \"%1\"").arg(entry);
                return false;
            }
            const QString scheme = entry.left(eq);
            if (scheme == QLatin1String("http"))
                f.http = endpoint;
            else if (scheme == QLatin1String("https"))
                f.https = endpoint;
            else if (scheme == QLatin1String("socks"))
                f.socks = endpoint;
            else {
                error = QStringLiteral("unsupported proxy server entry \"%1\"").arg(entry);
                return false;
            }
        }
    }
    out = f;
    return true;
}
