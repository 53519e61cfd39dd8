#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class BrowserlessDesktop;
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
    ~QmlTestSetup() override;

    // The failure texts written through QUMO_REPORTED_TEXT in the C++ sources below `sourceDir`,
    // each once, in the order found.
    Q_INVOKABLE QStringList reportedTexts(const QUrl &sourceDir) const;

    // Until restoreDesktop(), no browser opens: an xdg-open first on PATH notes each link and
    // fails as xdg-open does when it finds none (exit 3).
    Q_INVOKABLE void makeBrowserless();
    Q_INVOKABLE void restoreDesktop();
    // The links that xdg-open was given, in order.
    Q_INVOKABLE QStringList browserlessLinks() const;

public slots:
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    QVariantMap m_appInfo;
    std::unique_ptr<BrowserlessDesktop> m_browserless;
};
