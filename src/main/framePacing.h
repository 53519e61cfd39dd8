#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

class QQuickWindow;

// Holds a window's frames to at most one per refresh of its screen. Qt Quick's render thread
// relies on the buffer swap to wait for the display's refresh; without a driver that does
// (software OpenGL, as on machines and virtual machines without a GPU driver) the swap returns
// at once, and whatever the render thread animates itself (busy indicators, indeterminate
// progress bars, animators) is drawn again straight away, hundreds of times a second, on every
// core. After each swap the pacer waits out what is left of the frame interval since the
// previous frame; where the swap already waited for the refresh there is nothing left to wait.
class FramePacing
{
public:
    using Clock = std::function<qint64()>;          // monotonic, nanoseconds
    using Sleep = std::function<void(qint64 nanoseconds)>;

    // The spacing of frames for a screen refreshing `refreshRate` times a second: a millisecond
    // under the refresh interval, so the cap never holds back a frame that the GUI thread's own
    // animation timer asks for on time.
    static qint64 intervalFor(qreal refreshRate);

    FramePacing(qint64 intervalNanoseconds, Clock clock, Sleep sleep);

    // A frame was swapped: sleeps until one interval has passed since the previous frame.
    void frameSwapped();
    // The window moved to another screen (any thread).
    void setInterval(qint64 intervalNanoseconds);

private:
    std::atomic<qint64> m_interval;
    Clock m_clock;
    Sleep m_sleep;
    qint64 m_previous = -1;
};

// Paces the window's frames with the monotonic clock and the render thread's sleep, at the
// refresh rate of the window's screen (following it to another screen); the pacer lives as
// long as the window.
void installFramePacing(QQuickWindow *window);
