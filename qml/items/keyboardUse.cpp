#include "keyboardUse.h"

#include <QCoreApplication>
#include <QEvent>

KeyboardUse::KeyboardUse(QObject *parent)
    : QObject(parent)
{
    // Every input reaches a window first: the application's filter sees it there.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

void KeyboardUse::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
}

bool KeyboardUse::eventFilter(QObject *watched, QEvent *event)
{
    if (watched->isWindowType()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            setActive(true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            setActive(false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
