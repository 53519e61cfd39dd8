/*
 * Delays the thread that swaps a window's frames so that swaps keep a minimum spacing taken from
 * the screen's refresh rate. Signals drive it: each swap runs frameSwapped, and a screen change
 * stores a new interval. That interval is atomic because the two may run on different threads.
 */
#include "main/framePacing.h"

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QScreen>
#include <QThread>

#include <memory>

namespace {
constexpr qreal kFallbackRefreshRate = 60.0;
constexpr qint64 kSlackNanoseconds = 1000000;

qreal refreshRateOf(const QScreen *screen)
{
    return screen ? screen->refreshRate() : kFallbackRefreshRate;
}
} // namespace

qint64 FramePacing::intervalFor(qreal refreshRate)
{
    // At 60 Hz this gives 16666666 - 1000000 = 15666666 ns. Rates below 1 use the fallback, which
    // also avoids dividing by zero.
    const qreal rate = refreshRate >= 1.0 ? refreshRate : kFallbackRefreshRate;
    return qMax<qint64>(0, qint64(1e9 / rate) - kSlackNanoseconds);
}

FramePacing::FramePacing(qint64 intervalNanoseconds, Clock clock, Sleep sleep)
    : m_interval(intervalNanoseconds)
    , m_clock(std::move(clock))
    , m_sleep(std::move(sleep))
{
}

void FramePacing::setInterval(qint64 intervalNanoseconds)
{
    m_interval.store(intervalNanoseconds, std::memory_order_relaxed);
}

void FramePacing::frameSwapped()
{
    qint64 now = m_clock();
    if (m_previous >= 0) {
        const qint64 left = m_previous + m_interval.load(std::memory_order_relaxed) - now;
        if (left > 0) {
            m_sleep(left);
            // Read again so the next interval counts from the end of the sleep, not from the swap
            // before it.
            now = m_clock();
        }
    }
    m_previous = now;
}

void installFramePacing(QQuickWindow *window)
{
    if (!window)
        return;
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    // The connected lambdas share ownership of the pacer, and through it the timer, until the
    // window's connections go.
    auto pacing = std::make_shared<FramePacing>(
        FramePacing::intervalFor(refreshRateOf(window->screen())), [elapsed] { return elapsed->nsecsElapsed(); },
        [](qint64 nanoseconds) { QThread::usleep(quint64(nanoseconds / 1000)); });
    QObject::connect(window, &QWindow::screenChanged, window, [pacing](QScreen *screen) {
        pacing->setInterval(FramePacing::intervalFor(refreshRateOf(screen)));
    });
    // Direct: the swap and the wait both happen on the render thread, before its next frame.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [pacing] { pacing->frameSwapped(); },
                     Qt::DirectConnection);
}
