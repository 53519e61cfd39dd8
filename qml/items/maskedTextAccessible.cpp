#include "maskedTextAccessible.h"

#include "accessibleFactories.h"

#include <QtQuick/private/qquicktextinput_p.h>

MaskedTextAccessible::MaskedTextAccessible(QQuickTextInput *input)
    : ControlAccessible(input)
{
}

QString MaskedTextAccessible::text(QAccessible::Text type) const
{
    // Qt names no password edit (its Accessible.name reads empty); the module's are named by
    // the label they show, their placeholder text, as any other field.
    if (type == QAccessible::Name && state().passwordEdit)
        return item()->property("placeholderText").toString();
#if QT_VERSION < QT_VERSION_CHECK(6, 7, 1)
    if (type == QAccessible::Value) {
        const auto *input = qobject_cast<const QQuickTextInput *>(item());
        if (input && input->echoMode() != QQuickTextInput::Normal)
            return input->displayText();
    }
#endif
    return ControlAccessible::text(type);
}

QList<QPair<QAccessibleInterface *, QAccessible::Relation>> MaskedTextAccessible::relations(
    QAccessible::Relation match) const
{
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> found = ControlAccessible::relations(match);
    if (!(match & QAccessible::Label))
        return found;
    if (auto *label = qvariant_cast<QQuickItem *>(item()->property("accessibleLabel"))) {
        if (QAccessibleInterface *labelFace = QAccessible::queryAccessibleInterface(label))
            found.append({labelFace, QAccessible::Label});
    }
    return found;
}

QAccessibleInterface *MaskedTextAccessible::create(const QString &className, QObject *object)
{
    // Asked class by class from the most derived one, so this answers before Qt's
    // factory for QQuickItem does.
    if (className != QLatin1String("QQuickTextInput"))
        return nullptr;
    return accessibleFaceFor<MaskedTextAccessible, QQuickTextInput>(object);
}
