#include "config/appConfig.h"

#include <QCoreApplication>
#include <QSettings>

namespace {
const QString kGroup = QStringLiteral("Preferences");

QSettings preferencesFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName());
}
} // namespace

AppConfig &AppConfig::instance()
{
    static AppConfig config;
    return config;
}

AppConfig::AppConfig(QObject *parent) : QObject(parent)
{
    QSettings settings = preferencesFile();
    settings.beginGroup(kGroup);
    m_noRules = settings.value(QStringLiteral("noRules"), true).toBool();
    m_tunEnabled = settings.value(QStringLiteral("tunEnabled"), true).toBool();
    m_lanProxy = settings.value(QStringLiteral("lanProxy"), false).toBool();
    m_checkUpdatesOnStartup = settings.value(QStringLiteral("checkUpdatesOnStartup"), true).toBool();
    settings.endGroup();
}

bool AppConfig::store(bool &field, bool value, const char *key)
{
    if (field == value)
        return false;
    field = value;
    QSettings settings = preferencesFile();
    settings.beginGroup(kGroup);
    settings.setValue(QString::fromLatin1(key), value);
    settings.endGroup();
    settings.sync();
    return true;
}

void AppConfig::setNoRules(bool value)
{
    if (store(m_noRules, value, "noRules"))
        emit noRulesChanged();
}

void AppConfig::setTunEnabled(bool value)
{
    if (store(m_tunEnabled, value, "tunEnabled"))
        emit tunEnabledChanged();
}

void AppConfig::setLanProxy(bool value)
{
    if (store(m_lanProxy, value, "lanProxy"))
        emit lanProxyChanged();
}

void AppConfig::setCheckUpdatesOnStartup(bool value)
{
    if (store(m_checkUpdatesOnStartup, value, "checkUpdatesOnStartup"))
        emit checkUpdatesOnStartupChanged();
}
