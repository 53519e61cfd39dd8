#include "platform/privilege.h"

#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString kTunEnabled = QStringLiteral("--tun-enabled");
const QString kHandoffPrefix = QStringLiteral("--elevation-handoff=");

bool isPassedVariable(const QString &name)
{
    static const QStringList exact{QStringLiteral("HOME"),    QStringLiteral("TMPDIR"),
                                   QStringLiteral("DISPLAY"), QStringLiteral("XAUTHORITY"),
                                   QStringLiteral("WAYLAND_DISPLAY")};
    return exact.contains(name) || name.startsWith(QLatin1String("XDG_"));
}
} // namespace

namespace Privilege {

bool requestPrivileges(const QString &reason)
{
    return restartWithElevation(reason);
}

bool requestPrivilegesWithPassword(const QString &reason, const QString &password)
{
    // The system's own prompt asks for the password; the program never handles it.
    Q_UNUSED(password)
    return restartWithElevation(reason);
}

bool restartWithElevation(const QString &reason)
{
    Q_UNUSED(reason)
    return relaunchElevated(defaultRelaunchOptions());
}

QStringList elevatedRelaunchArguments(const QStringList &currentArguments, const QString &handoffServerName)
{
    QStringList arguments;
    for (qsizetype i = 1; i < currentArguments.size(); ++i) {
        const QString &argument = currentArguments.at(i);
        if (argument == kTunEnabled || argument.startsWith(kHandoffPrefix))
            continue;
        arguments << argument;
    }
    arguments << kTunEnabled << kHandoffPrefix + handoffServerName;
    return arguments;
}

QStringList passedEnvironment(const QStringList &environment)
{
    QStringList passed;
    for (const QString &entry : environment) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals > 0 && isPassedVariable(entry.left(equals)))
            passed << entry;
    }
    return passed;
}

QString quoteWindowsArgument(const QString &argument)
{
    QString quoted(QLatin1Char('"'));
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted += QString(2 * backslashes + 1, QLatin1Char('\\'));
        } else {
            quoted += QString(backslashes, QLatin1Char('\\'));
        }
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(2 * backslashes, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    return quoted;
}

QString windowsCommandLine(const QStringList &arguments)
{
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString &argument : arguments)
        quoted << quoteWindowsArgument(argument);
    return quoted.join(QLatin1Char(' '));
}

bool isTrustedLocalPeer(const QLocalSocket &socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return false;
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof(credentials))
        return false;
    return credentials.uid == geteuid() || credentials.uid == 0;
}

} // namespace Privilege
