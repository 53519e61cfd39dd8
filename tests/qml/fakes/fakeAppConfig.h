#pragma once

#include <QObject>

// Stands in for `appConfig`.
class FakeAppConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool checkUpdatesOnStartup MEMBER m_checkUpdatesOnStartup NOTIFY checkUpdatesOnStartupChanged)

public:
    using QObject::QObject;

signals:
    void checkUpdatesOnStartupChanged();

private:
    bool m_checkUpdatesOnStartup = true;
};
