#include "logger/legacyLogFiles.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const char *const legacyLogFileNames[] = {"log.txt", "kernel.log", "stdout.log", "stderr.log"};

// What can bring a name into the directory, and what ends the watch's meaning.
constexpr uint32_t watchedEvents = IN_CREATE | IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;

struct DirectoryWatch
{
    QByteArray directory;
    int fd = -1;

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        directory.clear();
    }

    // Starts watching before the deletions run, so nothing created after them is missed.
    void watch(const QByteArray &wanted)
    {
        close();
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0)
            return;
        if (::inotify_add_watch(fd, wanted.constData(), watchedEvents) < 0) {
            close();
            return;
        }
        directory = wanted;
    }

    // True when nothing has happened in the watched directory since the last call. Reading
    // drains the queue; an event that ends the watch (the directory moved, deleted or
    // unmounted) closes it, so the next call watches the path afresh.
    bool unchanged()
    {
        alignas(inotify_event) char buffer[4096];
        bool quiet = true;
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                return quiet;
            if (got <= 0) {
                close();
                return false;
            }
            quiet = false;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                    close();
                    return false;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }
};

DirectoryWatch &directoryWatch()
{
    // Never destroyed: records may still be written while static objects are torn down.
    static DirectoryWatch *watch = new DirectoryWatch;
    return *watch;
}

} // namespace

void removeLegacyLogFiles(const QByteArray &nativeDirectory)
{
    DirectoryWatch &watch = directoryWatch();
    if (watch.fd >= 0 && watch.directory == nativeDirectory && watch.unchanged())
        return;
    if (watch.fd < 0 || watch.directory != nativeDirectory)
        watch.watch(nativeDirectory);
    for (const char *name : legacyLogFileNames)
        ::unlink((nativeDirectory + '/' + name).constData());
}
