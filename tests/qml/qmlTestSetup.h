#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

class QQmlEngine;

// Prepares every QML test engine: isolated profile, the module import path, the
// backend fakes published under the names the client uses and the tests' frame waiter. A QML
// warning fails the test function it appears in (qmlWarningGuard.h). It is published itself as
// `qmlTestSetup`, for what a test reads from the sources.
class QmlTestSetup : public QObject
{
    Q_OBJECT
public:
    QmlTestSetup();

    // The failure texts written through QUMO_REPORTED_TEXT in the C++ sources below `sourceDir`,
    // each once, in the order found.
    Q_INVOKABLE QStringList reportedTexts(const QUrl &sourceDir) const;

public slots:
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    QVariantMap m_appInfo;
};
