#include "platform/systemProxy.h"

#include "logger/logger.h"
#include "foundation/appSettings.h"
#include "platform/proxyRecoveryRecord.h"
#include "platform/systemProxyStore.h"

#include <optional>
#include <tuple>

namespace {

const char kRecoveryKey[] = "SystemProxy/Recovery";

bool applyProxySettings(SystemProxyStore &store, const GnomeProxyFields &wanted, QString &error)
{
    if (!store.write(wanted, error))
        return false;
    GnomeProxyFields readBack;
    if (!store.read(readBack, error))
        return false;
    if (readBack != wanted) {
        error = QStringLiteral("System proxy settings did not retain the requested configuration");
        return false;
    }
    return true;
}

bool removeRecord(QString &error)
{
    QSettings settings = appSettings();
    settings.remove(QLatin1String(kRecoveryKey));
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        error = QStringLiteral("Could not clear the system proxy recovery record");
        return false;
    }
    return true;
}

using Endpoint = GnomeProxyFields::Endpoint;

// The servers after restoring, judged scheme by scheme: an entry that still points where this
// program pointed it goes back to its previous value, one the user changed stays.
struct ServerMerge
{
    bool anyOurs = false;  // some entry was still ours
    bool anyUsers = false; // some entry was set by the user meanwhile
};

ServerMerge mergeServers(GnomeProxyFields &target, const GnomeProxyFields &current, const GnomeProxyFields &previous,
                         const GnomeProxyFields &owned)
{
    ServerMerge merge;
    const auto scheme = [&](Endpoint GnomeProxyFields::*member) {
        const Endpoint &value = current.*member;
        if (value == owned.*member) {
            merge.anyOurs = true;
            target.*member = previous.*member;
        } else {
            merge.anyUsers = merge.anyUsers || !(value == previous.*member);
            target.*member = value;
        }
    };
    scheme(&GnomeProxyFields::http);
    scheme(&GnomeProxyFields::https);
    scheme(&GnomeProxyFields::socks);
    return merge;
}

// Where restoring should lead, or nothing when the current settings are to be left as they are.
std::optional<GnomeProxyFields> restoreTarget(const GnomeProxyFields &current, const GnomeProxyFields &previous,
                                              const GnomeProxyFields &owned, bool &externalChange)
{
    externalChange = false;
    if (current == previous)
        return std::nullopt;
    auto ours = [](const auto &c, const auto &p, const auto &o) { return c == p || c == o; };
    const auto servers = [](const GnomeProxyFields &f) { return std::tie(f.http, f.https, f.socks); };
    if (ours(current.mode, previous.mode, owned.mode) && ours(servers(current), servers(previous), servers(owned))
        && ours(current.ignoreHosts, previous.ignoreHosts, owned.ignoreHosts)
        && ours(current.autoconfigUrl, previous.autoconfigUrl, owned.autoconfigUrl))
        return previous;
    GnomeProxyFields target = current;
    const ServerMerge merge = mergeServers(target, current, previous, owned);
    if (!merge.anyOurs) {
        externalChange = true;
        return std::nullopt;
    }
    // Some servers are still ours; keep what the user changed meanwhile.
    if (merge.anyUsers) {
        // The servers the user set are meant to be used: the mode stays as it is.
        target.mode = current.mode;
    } else if (current.mode == owned.mode) {
        target.mode = previous.mode;
    } else if (current.mode == QLatin1String("manual")) {
        target.mode = QStringLiteral("none");
    }
    target.ignoreHosts = current.ignoreHosts == owned.ignoreHosts ? previous.ignoreHosts : current.ignoreHosts;
    target.autoconfigUrl = current.autoconfigUrl == owned.autoconfigUrl ? previous.autoconfigUrl : current.autoconfigUrl;
    return target;
}

} // namespace

namespace SystemProxy {

bool hasRecoveryRecord()
{
    return appSettings().contains(QLatin1String(kRecoveryKey));
}

bool restore(QString &error)
{
    error.clear();
    QByteArray text;
    {
        QSettings settings = appSettings();
        if (!settings.contains(QLatin1String(kRecoveryKey)))
            return true;
        text = settings.value(QLatin1String(kRecoveryKey)).toByteArray();
    }
    ProxyRecoveryRecord record;
    QString reason;
    if (!ProxyRecoveryRecord::fromText(text, record, reason)) {
        // Nothing can be put back from it; keeping it would block every later connect and quit.
        Logger() << "[SystemProxy]: Unusable system proxy recovery record (" << reason
                 << "); check system proxy settings. The record is discarded.";
        return removeRecord(error);
    }

    const std::unique_ptr<SystemProxyStore> store = SystemProxyStore::open(error);
    if (!store)
        return false;
    GnomeProxyFields current;
    if (!store->read(current, error))
        return false;
    bool externalChange = false;
    const std::optional<GnomeProxyFields> target = restoreTarget(current, record.previous, record.owned, externalChange);
    if (target) {
        if (!applyProxySettings(*store, *target, error))
            return false;
        Logger() << "[SystemProxy]: Previous system proxy restored";
    } else if (externalChange) {
        Logger() << "[SystemProxy]: External proxy change preserved";
    }
    return removeRecord(error);
}

bool enable(QString &error, int port, bool *refused)
{
    error.clear();
    if (refused)
        *refused = false;
    if (hasRecoveryRecord() && !restore(error))
        return false;
    const std::unique_ptr<SystemProxyStore> store = SystemProxyStore::open(error);
    if (!store)
        return false;
    ProxyRecoveryRecord record;
    if (!store->read(record.previous, error))
        return false;
    record.owned = record.previous.ownedAt(port);

    // What the record gives back must be the user's settings to the letter, or they stay untouched.
    const QByteArray text = record.toText();
    ProxyRecoveryRecord kept;
    QString reason;
    QString field = QStringLiteral("record");
    if (!GnomeProxyFields::isGnomeMode(record.previous.mode)) {
        // GNOME's settings take back only their own modes.
        field = QStringLiteral("mode");
    } else if (ProxyRecoveryRecord::fromText(text, kept, reason)) {
        field = kept.previous.firstDifference(record.previous);
        if (field.isEmpty())
            field = kept.owned.firstDifference(record.owned);
    }
    if (!field.isEmpty()) {
        error = QStringLiteral("System proxy settings hold a value that could not be restored exactly (%1); "
                               "the system proxy was not changed")
                    .arg(field);
        if (refused)
            *refused = true;
        return false;
    }

    {
        QSettings settings = appSettings();
        settings.setValue(QLatin1String(kRecoveryKey), text);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            error = QStringLiteral("Could not save previous system proxy settings");
            return false;
        }
    }

    if (applyProxySettings(*store, record.owned, error)) {
        Logger() << "[SystemProxy]: System proxy enabled at 127.0.0.1:" << port;
        return true;
    }
    QString rollbackError;
    if (!restore(rollbackError))
        error += QStringLiteral("; rollback: ") + rollbackError;
    return false;
}

} // namespace SystemProxy
