#include "controlAccessible.h"

#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>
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
    // Asked first with the object's own (most derived) class; like Qt's factory for
    // QQuickItem it leaves items out that are not on the accessibility tree.
    if (className != QLatin1String(object->metaObject()->className()) || !object->inherits("QQuickControl"))
        return nullptr;
    auto *control = qobject_cast<QQuickItem *>(object);
    if (!control || !QQuickItemPrivate::get(control)->isAccessible)
        return nullptr;
    return new ControlAccessible(control);
}

namespace {
void installControlAccessible()
{
    QAccessible::installFactory(&ControlAccessible::create);
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(installControlAccessible)
