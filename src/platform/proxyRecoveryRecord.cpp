#include "platform/proxyRecoveryRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char kFields[] = "fields";

QJsonObject snapshotJson(const GnomeProxyFields &fields)
{
    QJsonObject snapshot = fields.toSettings().toJson();
    snapshot.insert(QLatin1String(kFields), fields.toJson());
    return snapshot;
}

bool readSnapshot(const QJsonValue &value, GnomeProxyFields &out, QString &reason)
{
    ProxySettings settings;
    if (!value.isObject() || !ProxySettings::fromJson(value.toObject(), settings)) {
        reason = QStringLiteral("not a valid record");
        return false;
    }
    const QJsonValue fields = value.toObject().value(QLatin1String(kFields));
    if (fields.isUndefined()) {
        if (GnomeProxyFields::fromSettings(settings, out))
            return true;
        reason = QStringLiteral("a record of an earlier version that cannot be read exactly");
        return false;
    }
    if (!fields.isObject() || !GnomeProxyFields::fromJson(fields.toObject(), GnomeProxyFields::Reading::Record, out)) {
        reason = QStringLiteral("not a valid record");
        return false;
    }
    return true;
}

} // namespace

QByteArray ProxyRecoveryRecord::toText() const
{
    const QJsonObject record{{QStringLiteral("version"), 1},
                             {QStringLiteral("previous"), snapshotJson(previous)},
                             {QStringLiteral("owned"), snapshotJson(owned)}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

bool ProxyRecoveryRecord::fromText(const QByteArray &text, ProxyRecoveryRecord &out, QString &reason)
{
    const QJsonObject record = QJsonDocument::fromJson(text).object();
    const QJsonValue version = record.value(QStringLiteral("version"));
    if (!version.isDouble() || version.toDouble() != 1) {
        reason = QStringLiteral("not a valid record");
        return false;
    }
    ProxyRecoveryRecord r;
    if (!readSnapshot(record.value(QStringLiteral("previous")), r.previous, reason)
        || !readSnapshot(record.value(QStringLiteral("owned")), r.owned, reason))
        return false;
    out = r;
    return true;
}
