#pragma once

#include <QtGui/qaccessible.h>

// One link of the chain of accessibility update handlers in front of the platform's
// accessibility (the AT-SPI bridge): a handler puts itself in front of what handled the events
// so far and hands each event it lets through on to that.
class UpdateHandlerLink
{
public:
    // Puts handler in front of whatever handled the events so far (the platform's
    // accessibility when nothing did). Installing it again puts it in front of what came since.
    void install(QAccessible::UpdateHandler handler);
    // Hands event on to what came before the handler.
    void forward(QAccessibleEvent *event) const;

private:
    QAccessible::UpdateHandler m_next = nullptr;
};
