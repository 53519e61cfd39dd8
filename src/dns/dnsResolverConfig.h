#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

// One upstream server of the client's own resolver.
struct DnsServer
{
    QHostAddress address;
    quint16 port = 53;

    bool operator==(const DnsServer &other) const = default;
};

// Where and how patiently the client's resolver asks. The servers are tried in order.
struct DnsResolverConfig
{
    QList<DnsServer> servers;
    // One server's chance to answer (UDP, and again for the TCP retry after truncation).
    int attemptTimeoutMs = 1500;
    // The whole lookup of one record type, over every server.
    int lookupTimeoutMs = 5000;

    // Primary and secondary IPv4 servers, then primary and secondary IPv6 servers.
    static DnsResolverConfig defaults();
    // The defaults, with the servers replaced by QUMO_DNS_SERVERS when it names any.
    static DnsResolverConfig fromEnvironment();
    // Parses a ';'-separated list of "ip", "ip:port", "[ipv6]" or "[ipv6]:port" entries.
    // Empty or invalid entries are skipped; nullopt when no entry is valid.
    static std::optional<QList<DnsServer>> parseServerList(const QString &text);
};
