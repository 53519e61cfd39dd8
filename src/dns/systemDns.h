#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

class QObject;

// The machine's own DNS settings. On Linux they are only inspected: the resolver
// configuration is read and logged, and the helper mode never changes anything.
namespace SystemDns {

// Exit codes of the helper mode.
enum HelperExitCode {
    HelperSucceeded = 0,
    HelperInspectionFailed = 1,
    HelperNotElevated = 5,
    HelperLockHeld = 6,
};

struct ResolverConfiguration
{
    bool readable = false;
    QStringList nameservers;
};

// Reads the "nameserver" lines of a resolv.conf file.
ResolverConfiguration readResolverConfiguration(const QString &path);

// The file that is inspected; tests point it elsewhere.
QString resolverConfigurationPath();
void setResolverConfigurationPath(const QString &path);

// The lock file that keeps helper runs apart, machine-wide.
QString helperLockPath();

// Once per process and without blocking: inspects the DNS settings on a worker thread and
// logs the outcome. The inspection is cancelled when `context` is destroyed.
void configureOnStartup(QObject *context);

// The "--configure-system-dns" mode; returns the process's exit code.
int runElevatedHelper();

} // namespace SystemDns

Q_DECLARE_METATYPE(SystemDns::ResolverConfiguration)
