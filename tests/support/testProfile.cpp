/*
 * Creates a private directory tree, points the profile variables into it and has it removed at
 * exit. The root path is the shared state: it is empty until isolate() runs, which also makes a
 * second isolate() do nothing.
 */
#include "testProfile.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>
#include <unistd.h>

#include "buildInfo.h"

namespace {
QString &profileRoot()
{
    static QString root;
    return root;
}

void removeProfile()
{
    if (!profileRoot().isEmpty())
        QDir(profileRoot()).removeRecursively();
}
} // namespace

namespace TestProfile {

void isolate()
{
    if (!profileRoot().isEmpty())
        return;
    // Read before the loop below redirects TMPDIR into the new profile.
    const char *base = std::getenv("TMPDIR");
    QByteArray pattern = QByteArray(base && *base ? base : "/tmp") + "/qumo-test-XXXXXX";
    // mkdtemp() replaces the X characters in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data()))
        qFatal("cannot create a test profile under %s", pattern.constData());
    profileRoot() = QString::fromLocal8Bit(pattern);
    const struct {
        const char *variable;
        const char *folder;
    } folders[] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
                   {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}};
    for (const auto &f : folders) {
        const QString path = profileRoot() + QLatin1Char('/') + QLatin1String(f.folder);
        QDir().mkpath(path);
        // XDG_RUNTIME_DIR has to be accessible to its owner alone.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(f.variable, path.toLocal8Bit());
    }
    // Registered after the static root string was constructed, so removal runs before that string
    // is destroyed.
    std::atexit(removeProfile);
}

QString root()
{
    return profileRoot();
}

void useApplicationNames()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(BuildInfo::organizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(BuildInfo::applicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
}

} // namespace TestProfile
