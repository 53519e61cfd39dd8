#include "controlAccessible.h"

#include "accessibleFactories.h"

#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QQuickWindow>

ControlAccessible::ControlAccessible(QQuickItem *control)
    : QAccessibleQuickItem(control)
{
}

QAccessible::Role ControlAccessible::role() const
{
    if (const QQuickAccessibleAttached *attached = QQuickAccessibleAttached::attachedProperties(item())) {
        if (attached->role() != QAccessible::NoRole)
            return attached->role();
    }
    return QAccessibleQuickItem::role();
}

QAccessible::State ControlAccessible::state() const
{
    QAccessible::State state = QAccessibleQuickItem::state();
    if (!item()->isEnabled()) {
        state.disabled = true;
        state.focusable = false;
    }
    // Only the item that takes the keys is focused, not the focus scopes around it (a
    // popup's own item), so a screen reader follows the focus to the control.
    if (state.focused && item()->window() && item()->window()->activeFocusItem() != item())
        state.focused = false;
    return state;
}

QAccessibleInterface *ControlAccessible::create(const QString &className, QObject *object)
{
    // Asked first with the object's own (most derived) class.
    if (className != QLatin1String(object->metaObject()->className()) || !object->inherits("QQuickControl"))
        return nullptr;
    return accessibleFaceFor<ControlAccessible, QQuickItem>(object);
}
