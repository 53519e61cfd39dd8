#include "logger/logFileLock.h"

#include "logger/logDirectoryWatch.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto retryInterval = std::chrono::milliseconds(1);

// The lock file stays open between runs, so a record costs one lock and one unlock rather
// than an open and a close as well. The lock belongs to this open file description, which
// every caller in the process shares; the mutex makes them take turns, as separate
// descriptors would.
struct HeldLockFile
{
    std::mutex mutex;
    QByteArray path;
    int fd = -1;
    LogDirectoryWatch::Changes openedAt;

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        path.clear();
    }

    // The open lock file of the directory, opened again for another directory or when a
    // name went away from the directory since (other writers would lock a new file).
    int descriptorFor(const QByteArray &wanted, const LogDirectoryWatch::Changes &now)
    {
        if (fd >= 0 && path == wanted && LogDirectoryWatch::nothingRemoved(openedAt, now))
            return fd;
        close();
        fd = ::open(wanted.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = wanted;
            openedAt = now;
        }
        return fd;
    }
};

HeldLockFile &heldLockFile()
{
    // Never destroyed: records may still be written while static objects are torn down.
    static HeldLockFile *held = new HeldLockFile;
    return *held;
}

bool setFirstByteLock(int fd, short type, bool &retry)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return true;
    retry = errno == EAGAIN || errno == EACCES || errno == EINTR;
    return false;
}

// Releases the lock when the work is done, also when it throws.
struct Unlock
{
    int fd;
    ~Unlock()
    {
        bool retry = false;
        if (!setFirstByteLock(fd, F_UNLCK, retry))
            heldLockFile().close(); // closing the description releases the lock as well
    }
};

} // namespace

bool runWithLogFileLock(const QString &directory, std::chrono::milliseconds wait,
                        const std::function<void()> &work)
{
    const QByteArray nativeDirectory = QFile::encodeName(directory);
    const QByteArray path = nativeDirectory + '/' + logLockFileName;
    HeldLockFile &held = heldLockFile();
    LogDirectoryWatch &watch = LogDirectoryWatch::instance();
    std::lock_guard guard(held.mutex);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int fd = held.descriptorFor(path, watch.latest(nativeDirectory));
        if (fd < 0)
            return false;
        bool locked = false;
        for (;;) {
            bool retry = false;
            locked = setFirstByteLock(fd, F_WRLCK, retry);
            if (locked || !retry)
                break;
            std::this_thread::sleep_for(retryInterval);
            if (std::chrono::steady_clock::now() >= deadline)
                break;
        }
        if (!locked)
            return false;
        const Unlock unlock{fd};
        // The look at the directory is taken with the lock held, so the work sees every
        // change another writer made before handing the lock over. Should the lock file
        // have gone meanwhile, the lock guards nothing: it is taken again on the new file.
        const LogDirectoryWatch::Changes now = watch.poll(nativeDirectory);
        if (now.watching && !LogDirectoryWatch::nothingRemoved(held.openedAt, now)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            continue;
        }
        work();
        return true;
    }
}
