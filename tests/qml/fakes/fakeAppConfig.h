#pragma once

#include <QObject>

// Stands in for `appConfig`.
class FakeAppConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool checkUpdatesOnStartup MEMBER m_checkUpdatesOnStartup NOTIFY checkUpdatesOnStartupChanged)
    Q_PROPERTY(bool tunEnabled MEMBER m_tunEnabled NOTIFY tunEnabledChanged)

public:
    using QObject::QObject;

signals:
    void checkUpdatesOnStartupChanged();
    void tunEnabledChanged();

private:
    bool m_checkUpdatesOnStartup = true;
    bool m_tunEnabled = false;
};
