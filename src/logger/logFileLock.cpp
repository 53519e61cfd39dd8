#include "logger/logFileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto retryInterval = std::chrono::milliseconds(1);

// Closing the descriptor is what releases the lock, also when the work throws.
struct FileDescriptor
{
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool tryLockFirstByte(int fd, bool &retry)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return true;
    retry = errno == EAGAIN || errno == EACCES || errno == EINTR;
    return false;
}

} // namespace

bool runWithLogFileLock(const QString &directory, std::chrono::milliseconds wait,
                        const std::function<void()> &work)
{
    const QByteArray path = QFile::encodeName(directory + QLatin1Char('/') + QLatin1String(logLockFileName));
    const FileDescriptor lockFile{::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
    const int fd = lockFile.fd;
    if (fd < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool locked = false;
    for (;;) {
        bool retry = false;
        locked = tryLockFirstByte(fd, retry);
        if (locked || !retry)
            break;
        std::this_thread::sleep_for(retryInterval);
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    if (locked)
        work();
    return locked;
}
