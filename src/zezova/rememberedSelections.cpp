#include "zezova/rememberedSelections.h"

#include "foundation/appSettings.h"
#include "logger/logger.h"
#include "zezova/routeTag.h"
#include "zezova/subscriptionRules.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSettings>

namespace {

const QString selectionsGroup = QStringLiteral("Service/Selections/");
const QString migrationGroup = QStringLiteral("Service/SelectionMigration");
const QString lastSelectionGroup = QStringLiteral("Service/LastSelection");
const QString tierGroup = QStringLiteral("Service/SubscriptionTier");
constexpr qsizetype maxSelectionLength = 1024;

} // namespace

const QString RememberedSelections::automatic = QStringLiteral("[[auto]]");
const QString RememberedSelections::clusterPrefix = QStringLiteral("[[cluster]]");

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString normalizeRememberedSelection(const QString &value)
{
    const QString &prefix = RememberedSelections::clusterPrefix;
    if (value == RememberedSelections::automatic)
        return value;
    const QString key = value.startsWith(prefix) ? value.mid(prefix.size()) : routeGroupKeyForTag(value);
    const QString cluster = clusterOfRouteGroupKey(key);
    if (key.isEmpty() || cluster.isEmpty() || cluster.contains(QLatin1String("://"))
        || cluster.contains(QLatin1Char('\n')) || value.size() > maxSelectionLength)
        return QString();
    return prefix + key;
}

QString RememberedSelections::settingsKey(const Owner &owner, qint64 subscriptionId)
{
    if (owner.userId.isEmpty() || subscriptionId <= 0)
        return QString();
    return selectionsGroup + owner.userId + QLatin1Char('/') + QString::number(subscriptionId);
}

bool RememberedSelections::mayHoldPending(const Owner &owner, qint64 subscriptionId)
{
    return owner.pendingAllowed && subscriptionId >= 1;
}

QString RememberedSelections::read(const Owner &owner, qint64 subscriptionId) const
{
    const QString key = settingsKey(owner, subscriptionId);
    if (!key.isEmpty())
        return appSettings().value(key).toString();
    return mayHoldPending(owner, subscriptionId) ? m_pending.value(subscriptionId) : QString();
}

bool RememberedSelections::write(const Owner &owner, qint64 subscriptionId, const QString &value)
{
    const QString key = settingsKey(owner, subscriptionId);
    if (!key.isEmpty()) {
        QSettings settings = appSettings();
        settings.setValue(key, value);
        settings.sync();
        return true;
    }
    if (!mayHoldPending(owner, subscriptionId))
        return false;
    m_pending.insert(subscriptionId, value);
    return true;
}

void RememberedSelections::takeLegacySettings()
{
    static const QRegularExpression digestKey(QStringLiteral("^[0-9a-f]{64}$"));
    QSettings settings = appSettings();
    settings.beginGroup(migrationGroup);
    for (const QString &key : settings.allKeys()) {
        const QString value = normalizeRememberedSelection(settings.value(key).toString());
        if (digestKey.match(key).hasMatch() && !value.isEmpty())
            m_legacy.insert(key, value);
    }
    settings.endGroup();
    settings.beginGroup(lastSelectionGroup);
    for (const QString &key : settings.allKeys()) {
        const auto decoded = QByteArray::fromBase64Encoding(
            key.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        const QString token = decoded ? subscriptionTokenFromUrl(QString::fromUtf8(decoded.decoded)) : QString();
        const QString value = normalizeRememberedSelection(settings.value(key).toString());
        if (!token.isEmpty() && !value.isEmpty())
            m_legacy.insert(sha256Hex(token), value);
    }
    settings.endGroup();
    settings.remove(lastSelectionGroup);
    settings.remove(tierGroup);
    settings.remove(migrationGroup);
    for (auto it = m_legacy.constBegin(); it != m_legacy.constEnd(); ++it)
        settings.setValue(migrationGroup + QLatin1Char('/') + it.key(), it.value());
    settings.sync();
    if (settings.status() != QSettings::NoError)
        Logger() << "[Subscribe]: Failed to remove legacy subscription settings";
}

bool RememberedSelections::migrate(const Owner &owner, const std::vector<API::UserSubscribeItem> &list)
{
    QSettings settings = appSettings();
    for (const API::UserSubscribeItem &item : list) {
        if (item.id <= 0 || item.token.isEmpty())
            continue;
        const QString key = settingsKey(owner, item.id);
        const QString legacy = m_legacy.value(sha256Hex(item.token));
        const auto pending = m_pending.find(item.id);
        if (pending != m_pending.end()) {
            if (!key.isEmpty()) {
                settings.setValue(key, *pending);
                m_pending.erase(pending);
            }
            continue;
        }
        if (!key.isEmpty() && !legacy.isEmpty() && !settings.contains(key))
            settings.setValue(key, legacy);
    }
    settings.sync();
    return settings.status() == QSettings::NoError;
}

void RememberedSelections::clearMigration()
{
    m_legacy.clear();
    QSettings settings = appSettings();
    settings.remove(migrationGroup);
    settings.sync();
}
