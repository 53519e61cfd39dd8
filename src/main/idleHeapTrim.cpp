#include "main/idleHeapTrim.h"

#include <QQuickWindow>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
void trimHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
} // namespace

IdleHeapTrim::IdleHeapTrim(Trim trimFunction, int quietMs, int longSpellMs, QObject *parent)
    : QObject(parent)
    , m_trim(trimFunction ? std::move(trimFunction) : Trim(trimHeap))
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    m_longSpell.setSingleShot(true);
    m_longSpell.setInterval(longSpellMs);
    // The spell ends with the quiet interval; a long spell is trimmed once on the way.
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        m_longSpell.stop();
        m_inSpell = false;
        m_trim();
    });
    connect(&m_longSpell, &QTimer::timeout, this, [this] { m_trim(); });
}

void IdleHeapTrim::noteFrame()
{
    m_quiet.start();
    if (!m_inSpell) {
        m_inSpell = true;
        m_longSpell.start();
    }
}

void installIdleHeapTrim(QQuickWindow *window, IdleHeapTrim::Trim trimFunction)
{
    if (!window)
        return;
    auto *trim = new IdleHeapTrim(std::move(trimFunction), IdleHeapTrim::kQuietMs, IdleHeapTrim::kLongSpellMs, window);
    // Frames are swapped on the render thread; the trimmer counts them on its own.
    QObject::connect(window, &QQuickWindow::frameSwapped, trim, &IdleHeapTrim::noteFrame, Qt::QueuedConnection);
}
