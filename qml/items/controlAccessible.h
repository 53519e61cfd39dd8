#pragma once

#include <QtQuick/private/qaccessiblequickitem_p.h>

// The accessible face of a control (a Quick Controls control, a text input, or any other item
// on the accessibility tree that is not a text, such as a PressArea): focus only on
// the item that takes the keys, never on the focus scope around it (a popup's own item would be
// a second, focused "dialog"). Where the Qt it runs on still has the faults, it also mends them:
// before Qt 6.6 Qt's own item reports a control's role from the control's type alone (a Button
// is a push button, whatever its Accessible.role), so this one reports the role the item's
// Accessible attached object holds, as Qt does for every other item, falling back to the type's
// role while that is unset; before Qt 6.5 it reports a disabled control as enabled, so this one
// reports it disabled and out of the focus chain.
class ControlAccessible : public QAccessibleQuickItem
{
public:
    explicit ControlAccessible(QQuickItem *control);

#if QT_VERSION < QT_VERSION_CHECK(6, 6, 0)
    QAccessible::Role role() const override;
#endif
    QAccessible::State state() const override;

    // Made for every accessible item but texts and bare text inputs in place of Qt's own item;
    // installed once for the process when the module's library loads.
    static QAccessibleInterface *create(const QString &className, QObject *object);
};
