#include "platform/systemProxy.h"

#include "logger/logger.h"
#include "foundation/appSettings.h"
#include "platform/proxySettings.h"
#include "platform/systemProxyStore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

const char kRecoveryKey[] = "SystemProxy/Recovery";

bool queryProxySettings(SystemProxyStore &store, ProxySettings &out, QString &error)
{
    GnomeProxyFields fields;
    if (!store.read(fields, error))
        return false;
    out = fields.toSettings();
    return true;
}

bool applyProxySettings(SystemProxyStore &store, const ProxySettings &wanted, QString &error)
{
    GnomeProxyFields fields;
    QString reason;
    if (!GnomeProxyFields::fromSettings(wanted, fields, reason)) {
        error = SystemProxyStore::failure(QStringLiteral("update"), reason);
        return false;
    }
    if (!store.write(fields, error))
        return false;
    ProxySettings readBack;
    if (!queryProxySettings(store, readBack, error))
        return false;
    if (readBack != wanted) {
        error = QStringLiteral("System proxy settings did not retain the requested configuration");
        return false;
    }
    return true;
}

// The record's two snapshots; false when the record is not a valid version 1 record.
bool parseRecord(const QByteArray &text, ProxySettings &previous, ProxySettings &owned)
{
    const QJsonObject record = QJsonDocument::fromJson(text).object();
    const QJsonValue version = record.value(QStringLiteral("version"));
    if (!version.isDouble() || version.toDouble() != 1)
        return false;
    const QJsonValue p = record.value(QStringLiteral("previous"));
    const QJsonValue o = record.value(QStringLiteral("owned"));
    return p.isObject() && o.isObject() && ProxySettings::fromJson(p.toObject(), previous)
           && ProxySettings::fromJson(o.toObject(), owned);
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

// One "scheme=host:port" entry per scheme of a server list, in its order; false when an entry
// has no scheme.
bool splitServers(const QString &server, QList<std::pair<QString, QString>> &out)
{
    out.clear();
    if (server.isEmpty())
        return true;
    for (const QString &entry : server.split(QLatin1Char(';'))) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return false;
        out.append({entry.left(eq), entry.mid(eq + 1)});
    }
    return true;
}

QString valueOf(const QList<std::pair<QString, QString>> &entries, const QString &scheme, bool &found)
{
    for (const auto &[name, value] : entries) {
        if (name == scheme) {
            found = true;
            return value;
        }
    }
    found = false;
    return QString();
}

// The server list after restoring, judged scheme by scheme: an entry that still points where
// this program pointed it goes back to its previous value, one the user changed stays.
struct ServerMerge
{
    QString server;
    bool anyOurs = false;  // some entry was still ours
    bool anyUsers = false; // some entry was set by the user meanwhile
};

ServerMerge mergeServers(const QString &current, const QString &previous, const QString &owned)
{
    ServerMerge merge;
    if (current == owned) {
        merge.server = previous;
        merge.anyOurs = true;
        return merge;
    }
    QList<std::pair<QString, QString>> c, p, o;
    if (!splitServers(current, c) || !splitServers(previous, p) || !splitServers(owned, o))
        return merge; // not a list this program can judge: an outside change
    QStringList entries;
    for (const auto &[scheme, value] : c) {
        bool inOwned = false;
        bool inPrevious = false;
        const QString ownedValue = valueOf(o, scheme, inOwned);
        const QString previousValue = valueOf(p, scheme, inPrevious);
        QString target = value;
        if (inOwned && value == ownedValue) {
            merge.anyOurs = true;
            if (!inPrevious)
                continue;
            target = previousValue;
        } else if (!inPrevious || value != previousValue) {
            merge.anyUsers = true;
        }
        entries << scheme + QLatin1Char('=') + target;
    }
    merge.server = entries.join(QLatin1Char(';'));
    return merge;
}

// Where restoring should lead, or nothing when the current settings are to be left as they are.
std::optional<ProxySettings> restoreTarget(const ProxySettings &current, const ProxySettings &previous,
                                           const ProxySettings &owned, bool &externalChange)
{
    externalChange = false;
    if (current == previous)
        return std::nullopt;
    auto ours = [](const auto &c, const auto &p, const auto &o) { return c == p || c == o; };
    if (ours(current.flags, previous.flags, owned.flags) && ours(current.server, previous.server, owned.server)
        && ours(current.bypass, previous.bypass, owned.bypass) && ours(current.pac, previous.pac, owned.pac))
        return previous;
    const ServerMerge servers = mergeServers(current.server, previous.server, owned.server);
    if (!servers.anyOurs) {
        externalChange = true;
        return std::nullopt;
    }
    // Some servers are still ours; keep what the user changed meanwhile.
    ProxySettings target = current;
    target.server = servers.server;
    if (servers.anyUsers) {
        // The servers the user set are meant to be used: the mode stays as it is.
        target.flags = current.flags;
    } else {
        target.flags = current.flags == owned.flags
                           ? previous.flags
                           : (current.flags & ~(ProxySettings::Direct | ProxySettings::Manual)) | ProxySettings::Direct;
    }
    target.bypass = current.bypass == owned.bypass ? previous.bypass : current.bypass;
    target.pac = current.pac == owned.pac ? previous.pac : current.pac;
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
    ProxySettings previous;
    ProxySettings owned;
    if (!parseRecord(text, previous, owned)) {
        // Nothing can be put back from it; keeping it would block every later connect and quit.
        Logger() << "[SystemProxy]: Invalid system proxy recovery record; check system proxy settings. "
                    "The record is discarded.";
        return removeRecord(error);
    }

    const std::unique_ptr<SystemProxyStore> store = SystemProxyStore::open(error);
    if (!store)
        return false;
    ProxySettings current;
    if (!queryProxySettings(*store, current, error))
        return false;
    bool externalChange = false;
    const std::optional<ProxySettings> target = restoreTarget(current, previous, owned, externalChange);
    if (target) {
        if (!applyProxySettings(*store, *target, error))
            return false;
        Logger() << "[SystemProxy]: Previous system proxy restored";
    } else if (externalChange) {
        Logger() << "[SystemProxy]: External proxy change preserved";
    }
    return removeRecord(error);
}

bool enable(QString &error, int port)
{
    error.clear();
    if (hasRecoveryRecord() && !restore(error))
        return false;
    const std::unique_ptr<SystemProxyStore> store = SystemProxyStore::open(error);
    if (!store)
        return false;
    ProxySettings previous;
    if (!queryProxySettings(*store, previous, error))
        return false;
    const ProxySettings owned = ProxySettings::owned(previous, port);

    {
        const QJsonObject record{{QStringLiteral("version"), 1},
                                 {QStringLiteral("previous"), previous.toJson()},
                                 {QStringLiteral("owned"), owned.toJson()}};
        QSettings settings = appSettings();
        settings.setValue(QLatin1String(kRecoveryKey), QJsonDocument(record).toJson(QJsonDocument::Compact));
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            error = QStringLiteral("Could not save previous system proxy settings");
            return false;
        }
    }

    if (applyProxySettings(*store, owned, error)) {
        Logger() << "[SystemProxy]: System proxy enabled at 127.0.0.1:" << port;
        return true;
    }
    QString rollbackError;
    if (!restore(rollbackError))
        error += QStringLiteral("; rollback: ") + rollbackError;
    return false;
}

} // namespace SystemProxy
