/*
 * Packs build constants and the settings file's location into one map, giving the path both as a
 * plain string and as a file URL.
 */
#include "main/appInfo.h"

#include <QUrl>

#include "buildInfo.h"

QVariantMap makeAppInfo(const QString &settingsFilePath)
{
    // The display name is decoded as UTF-8, so it may hold characters outside Latin-1.
    return {
        {QStringLiteral("name"), QString::fromUtf8(BuildInfo::displayName)},
        {QStringLiteral("version"), QString::fromLatin1(BuildInfo::version)},
        {QStringLiteral("versionCode"), BuildInfo::versionCode},
        {QStringLiteral("organization"), QString::fromLatin1(BuildInfo::organizationName)},
        {QStringLiteral("package"), QString::fromLatin1(BuildInfo::packageIdentifier)},
        {QStringLiteral("settingsFilePath"), settingsFilePath},
        {QStringLiteral("settingsFileUrl"), QUrl::fromLocalFile(settingsFilePath)},
    };
}
