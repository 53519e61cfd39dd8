#include "dns/dnsResolver.h"

#include "dns/dnsMessage.h"
#include "dns/dnsTransaction.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// Upper bound for keeping any answer, whatever TTL it carries.
constexpr quint32 kMaxCacheSeconds = 86400;
// Entries are dropped lazily; past this size expired ones are swept on insert.
constexpr qsizetype kSweepThreshold = 1024;

QString cacheKey(const QByteArray &name, quint16 type)
{
    return QString::number(type) + QLatin1Char(' ') + QString::fromLatin1(name);
}

// Collects the A and AAAA halves of one lookup.
struct PendingLookup
{
    QString host;
    QPointer<QObject> context;
    DnsResolver::Callback done;
    quint64 generation = 0;
    int outstanding = 2;
    QList<QHostAddress> v4;
    QList<QHostAddress> v6;
    QString error;
    bool nameError = false;
};

} // namespace

DnsResolver::DnsResolver(const DnsResolverConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
{
}

const DnsResolver::CacheEntry *DnsResolver::cached(const QString &key) const
{
    const auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd() || it->expiry.hasExpired())
        return nullptr;
    return &it.value();
}

void DnsResolver::store(const QString &key, const CacheEntry &entry)
{
    if (m_cache.size() >= kSweepThreshold)
        m_cache.removeIf([](const auto &item) { return item.value().expiry.hasExpired(); });
    m_cache.insert(key, entry);
}

void DnsResolver::clearCache()
{
    m_cache.clear();
    ++m_generation;
}

void DnsResolver::lookup(const QString &host, QObject *context, Callback done)
{
    const QPointer<QObject> guard(context);
    const auto deliver = [guard, done](const DnsLookupResult &result) {
        QTimer::singleShot(0, guard.data(), [guard, done, result] {
            if (guard)
                done(result);
        });
    };

    QHostAddress literal;
    if (literal.setAddress(host)) {
        deliver(DnsLookupResult{{literal}, {}});
        return;
    }
    const QByteArray name = DnsMessage::normalizedName(host);
    if (name.isEmpty()) {
        deliver(DnsLookupResult{{}, QStringLiteral("invalid host name")});
        return;
    }

    auto pending = std::make_shared<PendingLookup>();
    pending->host = host;
    pending->context = guard;
    pending->done = std::move(done);
    pending->generation = m_generation;

    const auto complete = [this, pending] {
        if (--pending->outstanding > 0)
            return;
        if (!pending->context)
            return;
        if (pending->generation != m_generation) {
            lookup(pending->host, pending->context, pending->done);
            return;
        }
        DnsLookupResult result;
        result.addresses = pending->v4 + pending->v6;
        if (!result.ok()) {
            result.error = pending->nameError ? QStringLiteral("host not found")
                           : pending->error.isEmpty() ? QStringLiteral("no address for host")
                                                      : pending->error;
        }
        pending->done(result);
    };

    const auto slot = [](PendingLookup &lookup, quint16 type) -> QList<QHostAddress> & {
        return type == DnsMessage::TypeA ? lookup.v4 : lookup.v6;
    };
    for (const quint16 type : {quint16(DnsMessage::TypeA), quint16(DnsMessage::TypeAaaa)}) {
        const QString key = cacheKey(name, type);
        if (const CacheEntry *entry = cached(key)) {
            slot(*pending, type) = entry->addresses;
            pending->nameError = pending->nameError || entry->nameError;
            QTimer::singleShot(0, this, complete);
            continue;
        }
        auto *transaction = new DnsTransaction(name, type, m_config, this);
        connect(transaction, &DnsTransaction::finished, this, [this, transaction, pending, key, type, slot, complete] {
            transaction->deleteLater();
            if (transaction->answered()) {
                const DnsMessage::Response &response = transaction->response();
                slot(*pending, type) = response.addresses;
                const bool nameError = response.rcode == DnsMessage::Rcode::NameError;
                pending->nameError = pending->nameError || nameError;
                const quint32 ttl = qMin(response.ttl, kMaxCacheSeconds);
                // An answer from before a cache clear is not kept.
                if (ttl > 0 && pending->generation == m_generation)
                    store(key, CacheEntry{response.addresses, nameError, QDeadlineTimer(qint64(ttl) * 1000)});
            } else if (pending->error.isEmpty()) {
                pending->error = transaction->errorString();
            }
            complete();
        });
        transaction->start();
    }
}
