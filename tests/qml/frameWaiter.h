#pragma once

#include <QObject>

class QQuickItem;

// Waits in a Quick test for a frame of an item's window drawn after the call; the tests use it
// in place of TestCase.waitForRendering. The threaded render loop reports each frame from its
// render thread. TestCase.waitForRendering catches that report with a signal spy on its own
// stack, called directly on the render thread, and the render thread can still be writing into
// the spy's list, or calling the spy, after the test has moved on and the spy is gone (heap
// corruption, a crash in the render thread). Here the reports arrive queued, on the test's
// thread, so the render thread never touches anything the test frees.
class FrameWaiter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // True once the item's window has synchronised a frame after this call and shown it (the
    // call asks for that frame); false after `timeout` ms or for an item without a window.
    Q_INVOKABLE bool waitForFrame(QQuickItem *item, int timeout = 5000);

private:
    void noteSynchronized();
    void noteSwapped();

    bool m_synchronized = false;
    bool m_swapped = false;
};
