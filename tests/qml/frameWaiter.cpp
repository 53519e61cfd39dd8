#include "frameWaiter.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

bool FrameWaiter::waitForFrame(QQuickItem *item, int timeout)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return false;
    // Reports still queued from an earlier wait are delivered now and do not count.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_synchronized = false;
    m_swapped = false;
    // Both reports come from the same thread and arrive in the order they were sent, so a
    // frame already under way when this was called (synchronised before it) does not count.
    const QMetaObject::Connection synchronized = connect(window, &QQuickWindow::afterSynchronizing, this,
                                                         &FrameWaiter::noteSynchronized, Qt::QueuedConnection);
    const QMetaObject::Connection swapped =
        connect(window, &QQuickWindow::frameSwapped, this, &FrameWaiter::noteSwapped, Qt::QueuedConnection);
    window->update();
    const bool shown = QTest::qWaitFor([this] { return m_swapped; }, timeout);
    disconnect(synchronized);
    disconnect(swapped);
    return shown;
}

void FrameWaiter::noteSynchronized()
{
    m_synchronized = true;
}

void FrameWaiter::noteSwapped()
{
    if (m_synchronized)
        m_swapped = true;
}
