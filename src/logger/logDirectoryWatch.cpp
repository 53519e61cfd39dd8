#include "logger/logDirectoryWatch.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t appearing = IN_CREATE | IN_MOVED_TO;
constexpr uint32_t leaving = IN_DELETE | IN_MOVED_FROM;
// The watch no longer stands for the path: the directory moved, went or was unmounted.
constexpr uint32_t watchEnds = IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT;

} // namespace

LogDirectoryWatch &LogDirectoryWatch::instance()
{
    // Never destroyed: records may still be written while static objects are torn down.
    static LogDirectoryWatch *watch = new LogDirectoryWatch;
    return *watch;
}

LogDirectoryWatch::Changes LogDirectoryWatch::poll(const QByteArray &directory)
{
    if (m_fd >= 0 && m_directory == directory)
        drain();
    if (m_fd < 0 || m_directory != directory)
        restart(directory);
    return m_changes;
}

LogDirectoryWatch::Changes LogDirectoryWatch::latest(const QByteArray &directory)
{
    return m_fd >= 0 && m_directory == directory ? m_changes : poll(directory);
}

bool LogDirectoryWatch::nothingAppeared(const Changes &seen, const Changes &now)
{
    return seen.watching && now.watching && seen.epoch == now.epoch && seen.appeared == now.appeared;
}

bool LogDirectoryWatch::nothingRemoved(const Changes &seen, const Changes &now)
{
    return seen.watching && now.watching && seen.epoch == now.epoch && seen.removed == now.removed;
}

void LogDirectoryWatch::restart(const QByteArray &directory)
{
    close();
    ++m_changes.epoch;
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0 && ::inotify_add_watch(m_fd, directory.constData(), appearing | leaving | IN_MOVE_SELF
                                                                         | IN_DELETE_SELF | IN_ONLYDIR) < 0)
        close();
    if (m_fd >= 0)
        m_directory = directory;
    m_changes.watching = m_fd >= 0;
}

void LogDirectoryWatch::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_directory.clear();
    m_changes.watching = false;
}

void LogDirectoryWatch::drain()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        if (got <= 0) {
            close();
            return;
        }
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & (watchEnds | IN_Q_OVERFLOW)) {
                close();
                return;
            }
            if (event->mask & appearing)
                ++m_changes.appeared;
            if (event->mask & leaving)
                ++m_changes.removed;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}
