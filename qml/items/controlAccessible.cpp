#include "controlAccessible.h"

#include "accessibleFactories.h"

#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QQuickWindow>

ControlAccessible::ControlAccessible(QQuickItem *control)
    : QAccessibleQuickItem(control)
{
}

#if QT_VERSION < QT_VERSION_CHECK(6, 6, 0)
QAccessible::Role ControlAccessible::role() const
{
    if (const QQuickAccessibleAttached *attached = QQuickAccessibleAttached::attachedProperties(item())) {
        if (attached->role() != QAccessible::NoRole)
            return attached->role();
    }
    return QAccessibleQuickItem::role();
}
#endif

QAccessible::State ControlAccessible::state() const
{
    QAccessible::State state = QAccessibleQuickItem::state();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    if (!item()->isEnabled()) {
        state.disabled = true;
        state.focusable = false;
    }
#endif
    // Only the item that takes the keys is focused, not the focus scopes around it (a
    // popup's own item), so a screen reader follows the focus to the control.
    if (state.focused && item()->window() && item()->window()->activeFocusItem() != item())
        state.focused = false;
    return state;
}

QRect ControlAccessible::rect() const
{
    const QRect rect = QAccessibleQuickItem::rect();
    return rect.isEmpty() ? QRect(rect.topLeft(), QSize(1, 1)) : rect;
}

QAccessibleInterface *ControlAccessible::create(const QString &className, QObject *object)
{
    // Asked first with the object's own (most derived) class. Texts and text inputs have faces
    // of their own, asked for by their Qt class further up.
    if (className != QLatin1String(object->metaObject()->className()) || object->inherits("QQuickText")
        || object->inherits("QQuickTextInput"))
        return nullptr;
    return accessibleFaceFor<ControlAccessible, QQuickItem>(object);
}
