#include "platform/lockFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr int kRetryIntervalMs = 20;
}

LockFile::LockFile(const QString &path)
{
    // Read-only is enough for flock; readable by all so that a normal and an elevated process of
    // the same user can both open a file the other created.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
}

LockFile::~LockFile()
{
    close();
}

bool LockFile::lock(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    if (m_locked)
        return true;
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_locked = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(qMin<qint64>(kRetryIntervalMs, qMax<qint64>(1, deadline.remainingTime())));
    }
}

void LockFile::close()
{
    if (m_fd < 0)
        return;
    if (m_locked)
        ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_locked = false;
}
