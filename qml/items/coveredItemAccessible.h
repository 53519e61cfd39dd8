#pragma once

#include <QtQuick/private/qaccessiblequickitem_p.h>

// The accessible face of every other item on the accessibility tree (not a control, a text
// input or a text): Qt's own item, reported as not shown while an open modal pop-up covers
// it, as the faces of controls do. A reader's review cursor then stays in the pop-up.
class CoveredItemAccessible : public QAccessibleQuickItem
{
public:
    explicit CoveredItemAccessible(QQuickItem *item);

    QAccessible::State state() const override;

    // Installed once for the process when the module's library loads, after the module's
    // other factories, which answer for their own items first.
    static QAccessibleInterface *create(const QString &className, QObject *object);
};
