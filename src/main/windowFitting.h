#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWindow;

// Keeps the root window inside the work area of its screen and tells the QML, through the
// window's "desktopAvailableContentSize", how much room that screen offers.
void installWindowFitting(QWindow *window);
void fitWindowToAvailableGeometry(QWindow *window);

namespace WindowFitting {
// The room for the window's content: the work area minus the frame, at least 1 x 1.
QSize contentSize(const QRect &workArea, const QMargins &frame);
// The window's size shrunk (never grown) to fit the content size.
QSize clampedSize(const QSize &current, const QSize &content);
// Where the frame's top-left goes so that the whole frame lies on the work area; a frame
// larger than the work area is put at its left or top edge.
QPoint framePosition(const QRect &workArea, const QRect &frameGeometry);
} // namespace WindowFitting
