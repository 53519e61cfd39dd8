#include "dns/systemDns.h"

#include "dns/systemDnsInspector.h"
#include "platform/lockFile.h"
#include "platform/privilege.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

constexpr char kLockFileName[] = "AppClient-SystemDNS-v1.lock";
constexpr qint64 kMaxResolverConfigurationSize = 64 * 1024;

QMutex &pathMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &configuredPath()
{
    static QString path = QStringLiteral("/etc/resolv.conf");
    return path;
}

} // namespace

namespace SystemDns {

ResolverConfiguration readResolverConfiguration(const QString &path)
{
    ResolverConfiguration configuration;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return configuration;
    configuration.readable = true;
    const QByteArray content = file.read(kMaxResolverConfigurationSize);
    for (const QByteArray &rawLine : content.split('\n')) {
        const QByteArray line = rawLine.simplified();
        if (!line.startsWith("nameserver "))
            continue;
        const QByteArray value = line.mid(int(sizeof "nameserver")).split(' ').value(0);
        // An IPv6 server may carry a zone ("fe80::1%eth0").
        QHostAddress address;
        if (address.setAddress(QString::fromLatin1(value)))
            configuration.nameservers.append(QString::fromLatin1(value));
    }
    return configuration;
}

QString resolverConfigurationPath()
{
    QMutexLocker locker(&pathMutex());
    return configuredPath();
}

void setResolverConfigurationPath(const QString &path)
{
    QMutexLocker locker(&pathMutex());
    configuredPath() = path;
}

QString helperLockPath()
{
    const QFileInfo runLock(QStringLiteral("/run/lock"));
    const QString directory = runLock.isDir() && runLock.isWritable() ? runLock.filePath() : QDir::tempPath();
    return directory + QLatin1Char('/') + QLatin1String(kLockFileName);
}

void configureOnStartup(QObject *context)
{
    static std::atomic<bool> started{false};
    if (!context || started.exchange(true))
        return;
    auto *inspector = new SystemDnsInspector(resolverConfigurationPath(), context);
    QObject::connect(inspector, &SystemDnsInspector::finished, inspector, &QObject::deleteLater);
    inspector->start();
}

int runElevatedHelper()
{
    if (!Privilege::isElevated())
        return HelperNotElevated;
    // Held until the helper returns.
    LockFile lock(helperLockPath());
    if (!lock.lock())
        return HelperLockHeld;
    // Nothing is changed on Linux: the helper confirms it can see the configuration.
    return readResolverConfiguration(resolverConfigurationPath()).readable ? HelperSucceeded
                                                                            : HelperInspectionFailed;
}

} // namespace SystemDns
