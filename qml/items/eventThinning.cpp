#include "eventThinning.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

QAccessible::UpdateHandler EventThinning::s_next = nullptr;
QPointer<QObject> EventThinning::s_caretObject;
int EventThinning::s_caretPosition = -1;

namespace {
// Whether item can be perceived at all: it and every item it is in are visible, in a window
// that is shown.
bool shown(const QQuickItem *item)
{
    return item->isVisible() && item->window() && item->window()->isVisible();
}

// Events that change what is there rather than how it is: they go whether it is shown or not.
bool structural(QAccessible::Event type)
{
    switch (type) {
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
    case QAccessible::ObjectReorder:
    case QAccessible::ParentChanged:
    case QAccessible::Focus:
        return true;
    default:
        return false;
    }
}
} // namespace

void EventThinning::install()
{
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&EventThinning::handle);
    if (before != &EventThinning::handle)
        s_next = before;
}

void EventThinning::forward(QAccessibleEvent *event)
{
    if (s_next) {
        s_next(event);
        return;
    }
    // What QAccessible::updateAccessibility does when no handler is installed.
    if (QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration()) {
        if (QPlatformAccessibility *accessibility = integration->accessibility())
            accessibility->notifyAccessibilityUpdate(event);
    }
}

bool EventThinning::needless(QAccessibleEvent *event)
{
    const auto *item = qobject_cast<const QQuickItem *>(event->object());
    if (item && !structural(event->type()) && !shown(item))
        return true;
    if (event->type() != QAccessible::TextCaretMoved) {
        s_caretObject.clear();
        return false;
    }
    const int position = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
    if (event->object() && s_caretObject == event->object() && s_caretPosition == position)
        return true;
    s_caretObject = event->object();
    s_caretPosition = position;
    return false;
}

void EventThinning::handle(QAccessibleEvent *event)
{
    if (!needless(event))
        forward(event);
}
