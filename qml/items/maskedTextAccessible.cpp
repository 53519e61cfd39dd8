#include "maskedTextAccessible.h"

#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquicktextinput_p.h>

MaskedTextAccessible::MaskedTextAccessible(QQuickTextInput *input)
    : ControlAccessible(input)
{
}

QString MaskedTextAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value) {
        const auto *input = qobject_cast<const QQuickTextInput *>(item());
        if (input && input->echoMode() != QQuickTextInput::Normal)
            return input->displayText();
    }
    return ControlAccessible::text(type);
}

QAccessibleInterface *MaskedTextAccessible::create(const QString &className, QObject *object)
{
    // Asked class by class from the most derived one, so this answers before Qt's
    // factory for QQuickItem does; like that factory it leaves items out that are not
    // on the accessibility tree.
    if (className != QLatin1String("QQuickTextInput"))
        return nullptr;
    auto *input = qobject_cast<QQuickTextInput *>(object);
    if (!input || !QQuickItemPrivate::get(input)->isAccessible)
        return nullptr;
    return new MaskedTextAccessible(input);
}

namespace {
void installMaskedTextAccessible()
{
    QAccessible::installFactory(&MaskedTextAccessible::create);
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(installMaskedTextAccessible)
