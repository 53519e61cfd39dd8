#pragma once

#include <QString>
#include <QStringList>

class QLocalSocket;

// Elevation for TUN mode: whether the process runs with administrator rights, and the
// relaunch of the program elevated that hands the single-instance role to the new copy.
namespace Privilege {

bool isElevated();
bool canRequestPrivileges();
bool usesNativeVpnApi();
bool requiresPasswordInput();
QString elevationExplanation();

bool requestPrivileges(const QString &reason);
bool requestPrivilegesWithPassword(const QString &reason, const QString &password);

// Starts an elevated copy of the program and hands over to it. True only when the new
// instance acknowledged the handoff; this instance has then been asked to quit.
bool restartWithElevation(const QString &reason);

// The application object's dynamic property that is true while restartWithElevation waits for
// the elevated copy: the connection controller shows a transition and a second start does not
// take over meanwhile.
inline constexpr char handoffPendingProperty[] = "elevationHandoffPending";
// The application object's dynamic property that names the single-instance server, which the
// handoff's own server name starts with.
inline constexpr char serverNameProperty[] = "singleInstanceServerName";

// The relaunch with its knobs exposed, for tests. The launcher is given
// "env", the passed-through environment, the program and its arguments, as pkexec is.
struct RelaunchOptions
{
    QString launcher;                 // program that performs the elevation
    QString program;                  // the executable to start elevated
    int acknowledgementTimeoutMs = 15000;
    int launcherPollIntervalMs = 50;
};
RelaunchOptions defaultRelaunchOptions();
bool relaunchElevated(const RelaunchOptions &options);

// The arguments of the elevated instance: the current ones (without the program) minus
// any "--tun-enabled" and "--elevation-handoff=..." entries, then both appended anew.
QStringList elevatedRelaunchArguments(const QStringList &currentArguments, const QString &handoffServerName);

// "VAR=value" entries of the variables the elevated instance needs to find this user's
// session and profile; pkexec clears the environment, so they are passed explicitly.
QStringList passedEnvironment(const QStringList &environment);

// Windows command-line quoting, the inverse of the C runtime's argument parsing: every
// argument in double quotes, backslashes doubled only where they precede a quote.
QString quoteWindowsArgument(const QString &argument);
QString windowsCommandLine(const QStringList &arguments);

// A peer on one of the program's local sockets is accepted only when it runs as the same
// user as this process (or as root, which an elevated copy of this program does).
bool isTrustedLocalPeer(const QLocalSocket &socket);

} // namespace Privilege
