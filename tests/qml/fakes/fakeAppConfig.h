#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Stands in for `appConfig`. Like the real object, a write of a different value is stored
// under its key in group "Preferences" and announced; a write of the held value does
// nothing. `writes` lists the stores in order ("Preferences/<key>=<value>").
class FakeAppConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool checkUpdatesOnStartup READ checkUpdatesOnStartup WRITE setCheckUpdatesOnStartup NOTIFY
                   checkUpdatesOnStartupChanged)
    Q_PROPERTY(bool tunEnabled READ tunEnabled WRITE setTunEnabled NOTIFY tunEnabledChanged)
    Q_PROPERTY(bool noRules READ noRules WRITE setNoRules NOTIFY noRulesChanged)
    Q_PROPERTY(bool lanProxy READ lanProxy WRITE setLanProxy NOTIFY lanProxyChanged)
    Q_PROPERTY(QStringList writes MEMBER m_writes NOTIFY writesChanged)

public:
    using QObject::QObject;

    bool checkUpdatesOnStartup() const { return m_checkUpdatesOnStartup; }
    bool tunEnabled() const { return m_tunEnabled; }
    bool noRules() const { return m_noRules; }
    bool lanProxy() const { return m_lanProxy; }

    void setCheckUpdatesOnStartup(bool value)
    {
        if (store(m_checkUpdatesOnStartup, value, "checkUpdatesOnStartup"))
            emit checkUpdatesOnStartupChanged();
    }
    void setTunEnabled(bool value)
    {
        if (store(m_tunEnabled, value, "tunEnabled"))
            emit tunEnabledChanged();
    }
    void setNoRules(bool value)
    {
        if (store(m_noRules, value, "noRules"))
            emit noRulesChanged();
    }
    void setLanProxy(bool value)
    {
        if (store(m_lanProxy, value, "lanProxy"))
            emit lanProxyChanged();
    }

signals:
    void checkUpdatesOnStartupChanged();
    void tunEnabledChanged();
    void noRulesChanged();
    void lanProxyChanged();
    void writesChanged();

private:
    bool store(bool &field, bool value, const char *key)
    {
        if (field == value)
            return false;
        field = value;
        m_writes << QStringLiteral("Preferences/%1=%2").arg(QLatin1String(key), value ? "true" : "false");
        emit writesChanged();
        return true;
    }

    bool m_checkUpdatesOnStartup = true;
    bool m_tunEnabled = false;
    bool m_noRules = true;
    bool m_lanProxy = false;
    QStringList m_writes;
};
