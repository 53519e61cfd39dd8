#pragma once

#include <QtCore/qpointer.h>
#include <QtGui/qaccessible.h>

#include "updateHandlerLink.h"

// Accessibility events that tell a listener nothing new, dropped before they leave for the
// platform (the AT-SPI bridge). A screen reader handles a key the moment it comes but an event
// only when its queue reaches it, and it echoes a key by the control it last heard was focused:
// every needless event in front of a focus change is time in which a fast typist's keys are
// read by the control the focus has just left (a password typed into the next step's field
// spoken by the field before). Two kinds are needless:
// - the second of two caret moves of one input to one place in a row (Qt's text input reports
//   each typed character's caret move twice);
// - the changes of an item that is not shown (the controls of a form's other steps, of a page
//   that is not open, of a dialog that is closed): nothing of it can be perceived, and a reader
//   reads an item whole as it is shown. Its showing, hiding, creation and destruction still go.
// Events of every other object pass through untouched.
class EventThinning
{
public:
    // Puts the thinning in front of whatever handled the events so far (the platform's
    // accessibility when nothing did). Installing it again puts it in front of what came since.
    static void install();

private:
    static void handle(QAccessibleEvent *event);
    static bool needless(QAccessibleEvent *event);
    static UpdateHandlerLink s_link;
    // The last caret move sent on, while nothing else has been since.
    static QPointer<QObject> s_caretObject;
    static int s_caretPosition;
};
