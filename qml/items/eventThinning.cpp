#include "eventThinning.h"

#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

UpdateHandlerLink EventThinning::s_link;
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
    s_link.install(&EventThinning::handle);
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
        s_link.forward(event);
}
