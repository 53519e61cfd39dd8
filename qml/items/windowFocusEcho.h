#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickWindow>

// Tells the accessibility bus again which control holds the focus each time `window` becomes
// the active window. Qt tells the bus only when the focus moves between items; a window that
// comes back keeps its focused item, so a screen reader, which presents the window as it is
// activated and then waits to hear where the focus is, would say the window's name alone.
//   WindowFocusEcho { window: mainWindow }
class WindowFocusEcho : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit WindowFocusEcho(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    // Sends the focus event of the window's focused control, if it has one.
    void echo();

signals:
    void windowChanged();

private:
    void followActivation();

    QPointer<QQuickWindow> m_window;
};
