#pragma once

#include <QObject>

// The user's connection and start-up preferences, kept in the settings file's group
// "Preferences" and published to the QML as "appConfig".
class AppConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool noRules READ noRules WRITE setNoRules NOTIFY noRulesChanged)
    Q_PROPERTY(bool tunEnabled READ tunEnabled WRITE setTunEnabled NOTIFY tunEnabledChanged)
    Q_PROPERTY(bool proxyModeSupported READ proxyModeSupported CONSTANT)
    Q_PROPERTY(bool lanProxy READ lanProxy WRITE setLanProxy NOTIFY lanProxyChanged)
    Q_PROPERTY(bool checkUpdatesOnStartup READ checkUpdatesOnStartup WRITE setCheckUpdatesOnStartup NOTIFY
                   checkUpdatesOnStartupChanged)

public:
    static AppConfig &instance();

    bool noRules() const { return m_noRules; }
    bool tunEnabled() const { return m_tunEnabled; }
    bool proxyModeSupported() const { return true; }
    bool lanProxy() const { return m_lanProxy; }
    bool checkUpdatesOnStartup() const { return m_checkUpdatesOnStartup; }

    void setNoRules(bool value);
    void setTunEnabled(bool value);
    void setLanProxy(bool value);
    void setCheckUpdatesOnStartup(bool value);

    // Reads the four preferences from the settings file (what construction does);
    // tests use it to see what a new run would load.
    explicit AppConfig(QObject *parent = nullptr);

signals:
    void noRulesChanged();
    void tunEnabledChanged();
    void lanProxyChanged();
    void checkUpdatesOnStartupChanged();

private:
    bool store(bool &field, bool value, const char *key);

    bool m_noRules = true;
    bool m_tunEnabled = true;
    bool m_lanProxy = false;
    bool m_checkUpdatesOnStartup = true;
};
