#pragma once

#include <QtQuick/private/qquickitem_p.h>

class QAccessibleInterface;

// The module's accessible faces of items, made in place of Qt's own accessible item. Their
// factories are installed once for the process when the module's library loads.

// A Face for object when it is an Item on the accessibility tree, else nullptr: like Qt's factory
// for QQuickItem, the module's factories leave out the items that are not on it.
template <typename Face, typename Item>
QAccessibleInterface *accessibleFaceFor(QObject *object)
{
    auto *item = qobject_cast<Item *>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new Face(item);
}
