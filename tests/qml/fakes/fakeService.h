#pragma once

#include <QObject>

// Stands in for the connection controller `service`.
class FakeService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isExiting MEMBER m_isExiting NOTIFY isExitingChanged)

public:
    using QObject::QObject;

signals:
    void isExitingChanged();

private:
    bool m_isExiting = false;
};
