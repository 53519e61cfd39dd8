#include "network/elapsedClock.h"

#include <chrono>

namespace {

std::function<qint64()> &source()
{
    static std::function<qint64()> current;
    return current;
}

} // namespace

void ElapsedClock::start()
{
    m_start = now();
    m_started = true;
}

void ElapsedClock::invalidate()
{
    m_started = false;
    m_start = 0;
}

qint64 ElapsedClock::elapsed() const
{
    return m_started ? now() - m_start : 0;
}

qint64 ElapsedClock::now()
{
    if (source())
        return source()();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ElapsedClock::setSource(std::function<qint64()> newSource)
{
    source() = std::move(newSource);
}
