#include "coveredItemAccessible.h"

#include "accessibleFactories.h"
#include "modalCover.h"

CoveredItemAccessible::CoveredItemAccessible(QQuickItem *item)
    : QAccessibleQuickItem(item)
{
}

QAccessible::State CoveredItemAccessible::state() const
{
    QAccessible::State state = QAccessibleQuickItem::state();
    if (coveredByModalPopup(item()))
        state.invisible = true;
    return state;
}

QAccessibleInterface *CoveredItemAccessible::create(const QString &className, QObject *object)
{
    // Asked first with the object's own (most derived) class, before Qt's factory answers for
    // "QQuickItem". Controls, text inputs and texts have faces of their own.
    if (className != QLatin1String(object->metaObject()->className()) || object->inherits("QQuickControl")
            || object->inherits("QQuickTextInput") || object->inherits("QQuickText"))
        return nullptr;
    return accessibleFaceFor<CoveredItemAccessible, QQuickItem>(object);
}
