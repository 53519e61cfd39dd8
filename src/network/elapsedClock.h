#pragma once

#include <QtGlobal>

#include <functional>

// A QElapsedTimer whose time source can be replaced, so that the time budgets and freshness
// windows of the backend communication can be driven by tests without waiting.
class ElapsedClock
{
public:
    void start();
    void invalidate();
    bool isValid() const { return m_started; }
    // Milliseconds since start(); 0 when not started.
    qint64 elapsed() const;

    // Monotonic milliseconds of the current source.
    static qint64 now();
    // Replaces the source (an empty function restores the steady clock).
    static void setSource(std::function<qint64()> source);

private:
    qint64 m_start = 0;
    bool m_started = false;
};
