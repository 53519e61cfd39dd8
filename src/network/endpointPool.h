#pragma once

#include "network/elapsedClock.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The interchangeable endpoints of one service (hosts, or whole URLs of remote documents), what
// this run learned about their failures, and the endpoint that answered last. That preferred
// endpoint outlives a restart only as a "sha256:" fingerprint under settingsKey; the endpoint
// itself and the failure times are never stored.
class EndpointPool
{
public:
    EndpointPool(const QString &settingsKey, const QStringList &initialEndpoints);

    // Trims, drops empty entries and duplicates; keeps what is known about entries that stay.
    void setEndpoints(const QStringList &endpoints);
    QStringList endpoints() const;
    // Healthy endpoints in configured order with the preferred one first, then the failed ones
    // from the oldest failure to the newest.
    QStringList rankedEndpoints() const;
    bool hasUsablePreferred() const;
    bool allFailed() const;
    void recordFailure(const QString &endpoint);
    void recordSuccess(const QString &endpoint);

private:
    QString settingsKey;
    QString preferredEndpoint;
    QString preferredFingerprint;
    QStringList endpointList;
    QHash<QString, qint64> failedAt;
    ElapsedClock clock;
};
