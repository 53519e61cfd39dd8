#include "dns/dnsResolverConfig.h"

#include "logger/logger.h"

namespace {

// The built-in upstream servers, in the order they are tried.
const char *const kDefaultServers[] = {
    "223.5.5.5",            // primary IPv4
    "1.1.1.1",              // secondary IPv4
    "2400:3200::1",         // primary IPv6
    "2606:4700:4700::1111", // secondary IPv6
};

std::optional<DnsServer> parseServer(const QString &entry)
{
    QString host = entry;
    QString portText;
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype close = entry.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = entry.mid(1, close - 1);
        const QString rest = entry.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            portText = rest.mid(1);
        }
    } else if (entry.count(QLatin1Char(':')) == 1) {
        // Exactly one colon is an IPv4 address with a port; more is a bare IPv6 address.
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        host = entry.left(colon);
        portText = entry.mid(colon + 1);
    }

    DnsServer server;
    if (!server.address.setAddress(host) || server.address.isNull())
        return std::nullopt;
    if (!portText.isNull()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return std::nullopt;
        server.port = quint16(port);
    }
    return server;
}

} // namespace

DnsResolverConfig DnsResolverConfig::defaults()
{
    DnsResolverConfig config;
    for (const char *address : kDefaultServers)
        config.servers.append(DnsServer{QHostAddress(QString::fromLatin1(address)), 53});
    return config;
}

DnsResolverConfig DnsResolverConfig::fromEnvironment()
{
    DnsResolverConfig config = defaults();
    const QString text = qEnvironmentVariable("QUMO_DNS_SERVERS").trimmed();
    if (text.isEmpty())
        return config;
    if (const auto servers = parseServerList(text)) {
        config.servers = *servers;
    } else {
        Logger() << "[Network][DNS]: QUMO_DNS_SERVERS names no valid server; using the built-in servers";
    }
    return config;
}

std::optional<QList<DnsServer>> DnsResolverConfig::parseServerList(const QString &text)
{
    QList<DnsServer> servers;
    const QStringList entries = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        if (const auto server = parseServer(entry))
            servers.append(*server);
        else
            Logger() << "[Network][DNS]: ignoring invalid DNS server entry:" << entry;
    }
    if (servers.isEmpty())
        return std::nullopt;
    return servers;
}
