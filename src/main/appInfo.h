#pragma once

#include <QString>
#include <QVariantMap>

// The "appInfo" map the QML reads: names, version, package and the settings file that
// the QML Settings objects share with the backend.
QVariantMap makeAppInfo(const QString &settingsFilePath);
