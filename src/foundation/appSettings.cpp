#include "foundation/appSettings.h"

#include <QCoreApplication>
#include <QLocale>

QSettings appSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope,
                     QCoreApplication::organizationName(), QCoreApplication::applicationName());
}

QString languageCodeFor(const QString &storedLanguage, bool preferenceSaved, const QString &systemLocaleName)
{
    const bool known = storedLanguage == QLatin1String("zh") || storedLanguage == QLatin1String("en")
                       || storedLanguage == QLatin1String("zh-Hant");
    if (known && storedLanguage != QLatin1String("en"))
        return storedLanguage;
    if (known && preferenceSaved)
        return storedLanguage;

    QString tag = systemLocaleName;
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    tag = tag.toLower();
    if (!tag.startsWith(QLatin1String("zh")))
        return QStringLiteral("en");
    for (const char *traditional : {"tw", "hk", "mo", "hant"}) {
        if (tag.contains(QLatin1String(traditional)))
            return QStringLiteral("zh-Hant");
    }
    return QStringLiteral("zh");
}

QString currentLanguageCode()
{
    QSettings settings = appSettings();
    settings.beginGroup(QStringLiteral("Language"));
    const QString stored = settings.value(QStringLiteral("language")).toString();
    const bool saved = settings.value(QStringLiteral("languagePreferenceSaved"), false).toBool();
    settings.endGroup();
    return languageCodeFor(stored, saved, QLocale::system().name());
}
