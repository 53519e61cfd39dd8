#include "windowFocusEcho.h"

#include <QAccessible>
#include <QTimer>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuick/private/qquickaccessibleattached_p.h>

WindowFocusEcho::WindowFocusEcho(QObject *parent)
    : QObject(parent)
{
}

void WindowFocusEcho::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (m_window)
        connect(m_window, &QWindow::activeChanged, this, &WindowFocusEcho::followActivation);
    emit windowChanged();
}

void WindowFocusEcho::followActivation()
{
    if (!m_window || !m_window->isActive())
        return;
    // After the activation itself has reached the bus: a screen reader presents the window
    // first, then the control the focus event names.
    QTimer::singleShot(0, this, &WindowFocusEcho::echo);
}

void WindowFocusEcho::echo()
{
    if (!m_window || !m_window->isActive() || !QAccessible::isActive())
        return;
    QQuickItem *item = m_window->activeFocusItem();
    if (!item || item == m_window->contentItem())
        return;
    // The item that is on the bus for the focused one, as Qt's own focus event names it.
    QObject *accessible = QQuickAccessibleAttached::findAccessible(item);
    if (!accessible)
        return;
    QAccessibleEvent event(accessible, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}
