#include "maskedTextEvents.h"

#include <QtQuick/private/qquicktextinput_p.h>

UpdateHandlerLink MaskedTextEvents::s_link;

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
    s_link.install(&MaskedTextEvents::handle);
}

void MaskedTextEvents::handle(QAccessibleEvent *event)
{
    const QQuickTextInput *input = maskingInput(event);
    QAccessibleInterface *iface = input ? event->accessibleInterface() : nullptr;
    if (!iface) {
        s_link.forward(event);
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
        s_link.forward(&rewritten);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        const QString text = masked(input, removed->textRemoved());
        if (text.isEmpty())
            return;
        QAccessibleTextRemoveEvent rewritten(iface, removed->changePosition(), text);
        rewritten.setCursorPosition(removed->cursorPosition());
        s_link.forward(&rewritten);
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
        s_link.forward(&rewritten);
        return;
    }
    case QAccessible::ValueChanged: {
        const auto *changed = static_cast<QAccessibleValueChangeEvent *>(event);
        if (changed->value().typeId() != QMetaType::QString)
            break;
        QAccessibleValueChangeEvent rewritten(iface, masked(input, changed->value().toString()));
        s_link.forward(&rewritten);
        return;
    }
    default:
        break;
    }
    s_link.forward(event);
}
