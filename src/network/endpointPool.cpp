#include "network/endpointPool.h"

#include "logger/logger.h"
#include "foundation/appSettings.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString endpointFingerprint(const QString &endpoint)
{
    return QStringLiteral("sha256:")
           + QString::fromLatin1(QCryptographicHash::hash(endpoint.toUtf8(), QCryptographicHash::Sha256).toHex());
}

const QRegularExpression &fingerprintPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^sha256:[0-9a-f]{64}$"));
    return pattern;
}

} // namespace

EndpointPool::EndpointPool(const QString &key, const QStringList &initialEndpoints)
    : settingsKey(key)
{
    QSettings settings = appSettings();
    const QString stored = settings.value(settingsKey).toString();
    if (!stored.isEmpty()) {
        if (fingerprintPattern().match(stored).hasMatch()) {
            preferredFingerprint = stored;
        } else if (stored.startsWith(QLatin1String("sha256:"))) {
            settings.remove(settingsKey);
            settings.sync();
        } else {
            // Earlier versions kept the endpoint itself in plain text.
            preferredFingerprint = endpointFingerprint(stored);
            settings.setValue(settingsKey, preferredFingerprint);
            settings.sync();
        }
        if (settings.status() != QSettings::NoError)
            Logger() << "[Network][EndpointPool]: unable to migrate legacy endpoint preference";
    }
    clock.start();
    setEndpoints(initialEndpoints);
}

void EndpointPool::setEndpoints(const QStringList &endpoints)
{
    QStringList cleaned;
    for (const QString &entry : endpoints) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty() && !cleaned.contains(trimmed))
            cleaned.append(trimmed);
    }
    endpointList = cleaned;

    preferredEndpoint.clear();
    if (!preferredFingerprint.isEmpty()) {
        for (const QString &endpoint : std::as_const(endpointList)) {
            if (endpointFingerprint(endpoint) == preferredFingerprint) {
                preferredEndpoint = endpoint;
                break;
            }
        }
    }
    failedAt.removeIf([this](const QHash<QString, qint64>::iterator it) { return !endpointList.contains(it.key()); });
}

QStringList EndpointPool::endpoints() const
{
    return endpointList;
}

QStringList EndpointPool::rankedEndpoints() const
{
    QStringList healthy;
    QStringList failed;
    for (const QString &endpoint : endpointList)
        (failedAt.contains(endpoint) ? failed : healthy).append(endpoint);
    const qsizetype preferredAt = healthy.indexOf(preferredEndpoint);
    if (!preferredEndpoint.isEmpty() && preferredAt > 0)
        healthy.move(preferredAt, 0);
    std::stable_sort(failed.begin(), failed.end(),
                     [this](const QString &a, const QString &b) { return failedAt.value(a) < failedAt.value(b); });
    return healthy + failed;
}

bool EndpointPool::hasUsablePreferred() const
{
    return !preferredEndpoint.isEmpty() && endpointList.contains(preferredEndpoint)
           && !failedAt.contains(preferredEndpoint);
}

bool EndpointPool::allFailed() const
{
    if (endpointList.isEmpty())
        return false;
    return std::all_of(endpointList.cbegin(), endpointList.cend(),
                       [this](const QString &endpoint) { return failedAt.contains(endpoint); });
}

void EndpointPool::recordFailure(const QString &endpoint)
{
    if (!endpointList.contains(endpoint))
        return;
    failedAt.insert(endpoint, clock.elapsed());
}

void EndpointPool::recordSuccess(const QString &endpoint)
{
    if (!endpointList.contains(endpoint))
        return;
    failedAt.remove(endpoint);
    if (preferredEndpoint == endpoint)
        return;
    preferredEndpoint = endpoint;
    preferredFingerprint = endpointFingerprint(endpoint);
    appSettings().setValue(settingsKey, preferredFingerprint);
}
