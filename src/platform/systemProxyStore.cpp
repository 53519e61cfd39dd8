#include "platform/systemProxyStore.h"

#include "platform/fileProxyStore.h"
#include "platform/gsettingsProxyStore.h"

std::unique_ptr<SystemProxyStore> SystemProxyStore::open(QString &error)
{
    const QString file = qEnvironmentVariable("QUMO_SYSTEM_PROXY_FILE");
    if (!file.isEmpty())
        return std::make_unique<FileProxyStore>(file);
    QString reason;
    if (GSettingsProxyStore::available(reason))
        return std::make_unique<GSettingsProxyStore>();
    error = QStringLiteral("System proxy settings are unavailable: %1").arg(reason);
    return nullptr;
}

QString SystemProxyStore::failure(const QString &operation, const QString &reason)
{
    return QStringLiteral("System proxy %1 failed (%2)").arg(operation, reason);
}
