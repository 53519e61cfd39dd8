#include "service/pendingConnectionStore.h"

#include "foundation/appSettings.h"

#include <QSettings>

namespace {

const QString kServiceGroup = QStringLiteral("Service");
const QString kPendingSubscription = QStringLiteral("pendingConnectSubscription");
const QString kPendingSubscriptionId = QStringLiteral("pendingConnectSubscriptionId");
const QString kPendingUserId = QStringLiteral("pendingConnectUserId");
const QString kPendingOutbound = QStringLiteral("pendingConnectOutbound");
const QString kPendingAuto = QStringLiteral("pendingConnectAuto");

void removeKeys(QSettings &settings)
{
    for (const QString &key : {kPendingSubscription, kPendingSubscriptionId, kPendingUserId, kPendingOutbound, kPendingAuto})
        settings.remove(key);
}

} // namespace

void PendingConnectionStore::save(const Entry &entry)
{
    QSettings settings = appSettings();
    settings.beginGroup(kServiceGroup);
    settings.remove(kPendingSubscription);
    settings.setValue(kPendingSubscriptionId, entry.subscriptionId);
    settings.setValue(kPendingUserId, entry.userId);
    settings.setValue(kPendingOutbound, entry.route);
    settings.setValue(kPendingAuto, entry.route.isEmpty() ? false : entry.automatic);
    settings.endGroup();
    settings.sync();
}

PendingConnectionStore::Entry PendingConnectionStore::take()
{
    Entry entry;
    QSettings settings = appSettings();
    settings.beginGroup(kServiceGroup);
    entry.subscriptionId = settings.value(kPendingSubscriptionId).toLongLong();
    entry.userId = settings.value(kPendingUserId).toString();
    entry.route = settings.value(kPendingOutbound).toString();
    entry.automatic = settings.value(kPendingAuto).toBool();
    removeKeys(settings);
    settings.endGroup();
    settings.sync();
    return entry;
}

void PendingConnectionStore::clear()
{
    QSettings settings = appSettings();
    settings.beginGroup(kServiceGroup);
    removeKeys(settings);
    settings.endGroup();
    settings.sync();
}

void PendingConnectionStore::removeLegacy(QSettings &settings)
{
    if (settings.contains(kPendingSubscription))
        removeKeys(settings);
}
