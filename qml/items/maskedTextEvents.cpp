#include "maskedTextEvents.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtQuick/private/qquicktextinput_p.h>

QAccessible::UpdateHandler MaskedTextEvents::s_next = nullptr;

namespace {
// The input behind event while it masks its text, else nullptr.
const QQuickTextInput *maskingInput(QAccessibleEvent *event)
{
    const auto *input = qobject_cast<const QQuickTextInput *>(event->object());
    return input && input->echoMode() != QQuickTextInput::Normal ? input : nullptr;
}

// What a masked input draws for text: one mask character for each of its characters, or
// nothing without echo.
QString masked(const QQuickTextInput *input, const QString &text)
{
    if (input->echoMode() == QQuickTextInput::NoEcho || text.isEmpty())
        return QString();
    const QString mask = input->passwordCharacter();
    return QString(text.size(), mask.isEmpty() ? QChar(u'*') : mask.front());
}
} // namespace

void MaskedTextEvents::install()
{
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&MaskedTextEvents::handle);
    if (before != &MaskedTextEvents::handle)
        s_next = before;
}

void MaskedTextEvents::forward(QAccessibleEvent *event)
{
    if (s_next) {
        s_next(event);
        return;
    }
    // What QAccessible::updateAccessibility does when no handler is installed.
    if (QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration()) {
        if (QPlatformAccessibility *accessibility = integration->accessibility())
            accessibility->notifyAccessibilityUpdate(event);
    }
}

void MaskedTextEvents::handle(QAccessibleEvent *event)
{
    const QQuickTextInput *input = maskingInput(event);
    QAccessibleInterface *iface = input ? event->accessibleInterface() : nullptr;
    if (!iface) {
        forward(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        const QString text = masked(input, inserted->textInserted());
        if (text.isEmpty())
            return;
        QAccessibleTextInsertEvent rewritten(iface, inserted->changePosition(), text);
        rewritten.setCursorPosition(inserted->cursorPosition());
        forward(&rewritten);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        const QString text = masked(input, removed->textRemoved());
        if (text.isEmpty())
            return;
        QAccessibleTextRemoveEvent rewritten(iface, removed->changePosition(), text);
        rewritten.setCursorPosition(removed->cursorPosition());
        forward(&rewritten);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        const QString before = masked(input, updated->textRemoved());
        const QString after = masked(input, updated->textInserted());
        if (before.isEmpty() && after.isEmpty())
            return;
        QAccessibleTextUpdateEvent rewritten(iface, updated->changePosition(), before, after);
        rewritten.setCursorPosition(updated->cursorPosition());
        forward(&rewritten);
        return;
    }
    case QAccessible::ValueChanged: {
        const auto *changed = static_cast<QAccessibleValueChangeEvent *>(event);
        if (changed->value().typeId() != QMetaType::QString)
            break;
        QAccessibleValueChangeEvent rewritten(iface, masked(input, changed->value().toString()));
        forward(&rewritten);
        return;
    }
    default:
        break;
    }
    forward(event);
}
