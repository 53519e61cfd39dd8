#pragma once

#include <QtGui/qaccessible.h>

#include "updateHandlerLink.h"

// The accessibility events of a masked text input, rewritten before they leave for the
// platform (the AT-SPI bridge): Qt's text input puts its raw old and new text into the text
// events it sends whatever its echo mode, so a password field emptied or set in code would hand
// its password to every listener on the bus. While the input masks its text, every text
// insert, remove and update event it sends and every value change it reports carries only
// mask characters of the same lengths, as the field draws them; with no echo, none at all.
// Events of every other object pass through untouched.
class MaskedTextEvents
{
public:
    // Puts the rewrite in front of whatever handled the events so far (the platform's
    // accessibility when nothing did). Installed once for the process when the module's
    // library loads; installing it again puts it in front of what came since.
    static void install();

private:
    static void handle(QAccessibleEvent *event);
    static UpdateHandlerLink s_link;
};
