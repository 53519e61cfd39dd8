#pragma once

#include "dns/dnsResolverConfig.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

struct DnsLookupResult
{
    // IPv4 addresses first, then IPv6 ones.
    QList<QHostAddress> addresses;
    // Why no address came back; empty on success.
    QString error;

    bool ok() const { return !addresses.isEmpty(); }
};

// The client's own resolver: A and AAAA lookups over the configured servers with an answer
// cache that honours the records' TTLs. Lives on one thread; results arrive through that
// thread's event loop, never inside lookup().
class DnsResolver : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const DnsLookupResult &)>;

    explicit DnsResolver(const DnsResolverConfig &config, QObject *parent = nullptr);

    // Resolves `host` and calls `done` once, unless `context` is destroyed first.
    // An IP literal is answered as itself.
    void lookup(const QString &host, QObject *context, Callback done);

    // Forgets every cached answer and starts a new cache generation: a lookup that was
    // under way is asked again rather than answered from what it saw before.
    void clearCache();
    quint64 cacheGeneration() const { return m_generation; }

    const DnsResolverConfig &config() const { return m_config; }

private:
    struct CacheEntry
    {
        QList<QHostAddress> addresses;
        bool nameError = false;
        QDeadlineTimer expiry;
    };

    const CacheEntry *cached(const QString &key) const;
    void store(const QString &key, const CacheEntry &entry);

    DnsResolverConfig m_config;
    QHash<QString, CacheEntry> m_cache;
    quint64 m_generation = 0;
};
