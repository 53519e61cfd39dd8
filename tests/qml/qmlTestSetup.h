#pragma once

#include <QObject>
#include <QVariantMap>

class QQmlEngine;

// Prepares every QML test engine: isolated profile, the module import path, the
// backend fakes published under the names the client uses and the tests' frame waiter. A QML
// warning fails the test function it appears in (qmlWarningGuard.h).
class QmlTestSetup : public QObject
{
    Q_OBJECT
public:
    QmlTestSetup();

public slots:
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    QVariantMap m_appInfo;
};
