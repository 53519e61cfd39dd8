#include "maskedTextAccessible.h"

#include "accessibleFactories.h"

#include <QtQuick/private/qquicktextinput_p.h>

MaskedTextAccessible::MaskedTextAccessible(QQuickTextInput *input)
    : ControlAccessible(input)
{
}

#if QT_VERSION < QT_VERSION_CHECK(6, 7, 1)
QString MaskedTextAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value) {
        const auto *input = qobject_cast<const QQuickTextInput *>(item());
        if (input && input->echoMode() != QQuickTextInput::Normal)
            return input->displayText();
    }
    return ControlAccessible::text(type);
}
#endif

QAccessibleInterface *MaskedTextAccessible::create(const QString &className, QObject *object)
{
    // Asked class by class from the most derived one, so this answers before Qt's
    // factory for QQuickItem does.
    if (className != QLatin1String("QQuickTextInput"))
        return nullptr;
    return accessibleFaceFor<MaskedTextAccessible, QQuickTextInput>(object);
}
