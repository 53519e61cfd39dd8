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
    // Never empty: a control made at zero size is a point of one pixel where it is until it
    // has a size. The Linux bridge lists the position and size interface (Component) only for
    // an item whose rectangle is not empty when a client first asks, and clients keep the list,
    // so a control focused before its first layout (in a sheet, a pop-up, a loader) would
    // otherwise never have a position for a magnifier to follow.
    QRect rect() const override;

    // Made for every accessible item but texts and bare text inputs in place of Qt's own item;
    // installed once for the process when the module's library loads.
    static QAccessibleInterface *create(const QString &className, QObject *object);
};
