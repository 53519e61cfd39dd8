#include "main/instanceMutex.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kRetryIntervalMs = 20;

// A directory only this user can write to: its own (root also takes the runtime directory of the
// user it was started for), neither a link nor writable by the group or others.
bool isPrivateDirectory(const QByteArray &path, bool rootMayUseAnother)
{
    struct stat info = {};
    return lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && (info.st_uid == geteuid() || (rootMayUseAnother && geteuid() == 0)) && (info.st_mode & 022) == 0;
}

// Made if missing, 0700; empty when it is not (or not only) this user's.
QString privateDirectory(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateDirectory(encoded, false) && (::chmod(encoded.constData(), 0700) == 0) ? path : QString();
}
} // namespace

std::unique_ptr<InstanceMutex> InstanceMutex::create(const QString &name)
{
    std::unique_ptr<InstanceMutex> mutex(new InstanceMutex);
    const QString directory = lockDirectory();
    if (directory.isEmpty())
        return mutex;
    const QByteArray path = QFile::encodeName(directory + QLatin1Char('/') + name + QLatin1String(".lock"));
    // Read-only is enough for flock; readable by all so that a normal and an elevated
    // instance of the same user can both open a file the other created. No symlinks.
    mutex->m_fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    return mutex;
}

InstanceMutex::~InstanceMutex()
{
    release();
}

bool InstanceMutex::acquire(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    if (m_owned)
        return true;
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_owned = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(qMin<qint64>(kRetryIntervalMs, qMax<qint64>(1, deadline.remainingTime())));
    }
}

void InstanceMutex::release()
{
    if (m_fd < 0)
        return;
    if (m_owned)
        ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_owned = false;
}

QString InstanceMutex::lockDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateDirectory(QFile::encodeName(runtime), true))
        return runtime;

    // Someone else's directory, or one others can write, would let them hold our locks or stand
    // in for the running instance: then the next place, in this user's own cache folder.
    const QString temporary = privateDirectory(QDir::tempPath() + QStringLiteral("/qumo-runtime-%1").arg(geteuid()));
    if (!temporary.isEmpty())
        return temporary;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    return privateDirectory(cache + QStringLiteral("/qumo-runtime"));
}
