#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QQuickWindow;

// Hands the heap's free memory back to the system once the window has stopped drawing.
// Start-up, signing in and page changes leave much freed memory behind them (QML
// compilation, text layout, shader compilation, network replies); the C library keeps those
// pages for reuse, so an idle client would stay at its peak size. The heap is trimmed when
// a spell of frames ends (no frame for a quiet interval) and once within a spell that goes
// on past a longer bound (a page whose animation never stops). A window that draws nothing
// costs nothing: no frame, no timer.
class IdleHeapTrim : public QObject
{
    Q_OBJECT

public:
    using Trim = std::function<void()>;
    static constexpr int kQuietMs = 1000;
    static constexpr int kLongSpellMs = 4000;

    // An empty `trimFunction` is the C library's own (malloc_trim where there is one).
    explicit IdleHeapTrim(Trim trimFunction = {}, int quietMs = kQuietMs, int longSpellMs = kLongSpellMs,
                          QObject *parent = nullptr);

public slots:
    // A frame was shown: the trim waits for the next quiet interval.
    void noteFrame();

private:
    Trim m_trim;
    QTimer m_quiet;
    QTimer m_longSpell;
    bool m_inSpell = false;
};

// Trims the heap after each spell of the window's frames (with `trimFunction`, or the C
// library's own when empty); the trimmer lives as long as the window.
void installIdleHeapTrim(QQuickWindow *window, IdleHeapTrim::Trim trimFunction = {});
