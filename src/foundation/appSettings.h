#pragma once

#include <QSettings>
#include <QString>

// The one way the backend opens its settings: a fresh INI object in user scope,
// named by the application object's organisation and application names.
// Callers keep it for one operation only.
QSettings appSettings();

// The interface language the QML translation singleton shows: "en", "zh" or "zh-Hant".
// Reads the settings anew on every call and never writes them.
QString currentLanguageCode();

// The decision behind currentLanguageCode, for a stored value, its saved-preference
// marker and a system locale name such as "zh_TW".
QString languageCodeFor(const QString &storedLanguage, bool preferenceSaved, const QString &systemLocaleName);
