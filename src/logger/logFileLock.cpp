#include "logger/logFileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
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

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        path.clear();
    }

    // The open lock file of `wanted`, opened again when it is another directory's or
    // when the file was deleted meanwhile (other writers would lock the new one).
    int descriptorFor(const QByteArray &wanted)
    {
        if (fd >= 0 && path == wanted) {
            struct stat info = {};
            if (::fstat(fd, &info) == 0 && info.st_nlink > 0)
                return fd;
        }
        close();
        fd = ::open(wanted.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            path = wanted;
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
    const QByteArray path = QFile::encodeName(directory + QLatin1Char('/') + QLatin1String(logLockFileName));
    HeldLockFile &held = heldLockFile();
    std::lock_guard guard(held.mutex);
    const int fd = held.descriptorFor(path);
    if (fd < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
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
    work();
    return true;
}
