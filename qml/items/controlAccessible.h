#pragma once

#include <QtQuick/private/qaccessiblequickitem_p.h>

// The accessible face of a control (a Quick Controls control, or a text input). Qt's own
// item reports a control's role from the control's type alone (a Button is a push button,
// whatever its Accessible.role), and reports a disabled control as enabled. This one reports
// the role the item's Accessible attached object holds, as Qt does for every other item,
// falling back to the type's role while that is unset, a disabled control as disabled and
// out of the focus chain, and focus only on the item that takes the keys, never on the
// focus scope around it (a popup's own item would be a second, focused "dialog").
class ControlAccessible : public QAccessibleQuickItem
{
public:
    explicit ControlAccessible(QQuickItem *control);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    // Made for every accessible control in place of Qt's own item; installed once for the
    // process when the module's library loads.
    static QAccessibleInterface *create(const QString &className, QObject *object);
};
