#include "main/instanceMutex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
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
    if (!directory.isEmpty())
        mutex->m_file = std::make_unique<LockFile>(directory + QLatin1Char('/') + name + QLatin1String(".lock"));
    return mutex;
}

InstanceMutex::~InstanceMutex() = default;

bool InstanceMutex::acquire(int timeoutMs)
{
    return m_file && m_file->lock(timeoutMs);
}

void InstanceMutex::release()
{
    if (m_file)
        m_file->close();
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
