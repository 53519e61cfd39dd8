#include "platform/privilege.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <QVariant>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "logger/logger.h"
#include "platform/elevationHandoffServer.h"

extern char **environ;

namespace {
// pkexec's exit status when the user dismissed the authentication dialog.
constexpr int kLauncherCancelled = 126;

// A launcher process started with posix_spawn; its exit status is polled, never waited
// for, so the GUI keeps running while the system asks for the password.
struct LaunchedProcess
{
    pid_t pid = -1;
    int spawnError = 0;
};

LaunchedProcess spawnLauncher(const QString &launcher, const QStringList &arguments)
{
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(launcher));
    for (const QString &argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    LaunchedProcess process;
    process.spawnError = posix_spawnp(&process.pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (process.spawnError != 0)
        process.pid = -1;
    return process;
}

// Returns true once the process has ended, with its exit code (128 + signal when killed).
bool reapIfFinished(pid_t pid, int &exitCode)
{
    int status = 0;
    const pid_t result = waitpid(pid, &status, WNOHANG);
    if (result == 0)
        return false;
    if (result < 0) {
        exitCode = errno;
        return true;
    }
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}
} // namespace

namespace Privilege {

bool isElevated()
{
    const QByteArray forced = qgetenv("QUMO_PRIVILEGE");
    if (forced == "elevated")
        return true;
    if (forced == "user")
        return false;
    return geteuid() == 0;
}

bool canRequestPrivileges()
{
    return !QStandardPaths::findExecutable(defaultRelaunchOptions().launcher).isEmpty();
}

bool usesNativeVpnApi()
{
    return false;
}

bool requiresPasswordInput()
{
    // The system's authentication agent asks, not the program.
    return false;
}

QString elevationExplanation()
{
    return QObject::tr("TUN mode requires administrator privileges to create a virtual network adapter.\n\n"
                       "The system will ask for your permission to run this app as administrator.");
}

RelaunchOptions defaultRelaunchOptions()
{
    RelaunchOptions options;
    const QString launcher = qEnvironmentVariable("QUMO_ELEVATION_LAUNCHER");
    options.launcher = launcher.isEmpty() ? QStringLiteral("pkexec") : launcher;
    options.program = QCoreApplication::applicationFilePath();
    return options;
}

bool relaunchElevated(const RelaunchOptions &options)
{
    QCoreApplication *app = QCoreApplication::instance();
    ElevationHandoffServer handoff;
    if (app) {
        const QString serverName = app->property(Privilege::serverNameProperty).toString();
        if (!serverName.isEmpty() && !app->property(Privilege::handoffPendingProperty).toBool() && handoff.listen(serverName))
            app->setProperty(Privilege::handoffPendingProperty, true);
    }
    if (!handoff.isListening()) {
        AppDebugStream() << "[Privilege] Could not prepare the elevated instance handoff";
        return false;
    }

    // Every early return gives the single-instance role back to this instance.
    struct PendingReset
    {
        QCoreApplication *app;
        const ElevationHandoffServer &handoff;
        ~PendingReset()
        {
            if (!handoff.acknowledged())
                app->setProperty(Privilege::handoffPendingProperty, false);
        }
    } pendingReset{app, handoff};

    QStringList launcherArguments;
    const QString env = QStandardPaths::findExecutable(QStringLiteral("env"));
    launcherArguments << (env.isEmpty() ? QStringLiteral("/usr/bin/env") : env);
    launcherArguments << passedEnvironment(QProcessEnvironment::systemEnvironment().toStringList());
    launcherArguments << options.program;
    launcherArguments << elevatedRelaunchArguments(QCoreApplication::arguments(), handoff.serverName());

    AppDebugStream() << "[Privilege] Requesting UAC elevation for:" << options.program;

    const LaunchedProcess launched = spawnLauncher(options.launcher, launcherArguments);
    if (launched.pid < 0) {
        AppDebugStream() << "[Privilege] ShellExecuteEx failed with error:" << launched.spawnError;
        return false;
    }

    // Wait for the acknowledgement while the launcher runs (pkexec becomes the elevated
    // program once the user has answered). A launcher that returns success without the
    // acknowledgement having come gets the usual grace period for it.
    QEventLoop loop;
    QTimer poll;
    QTimer acknowledgementTimer;
    acknowledgementTimer.setSingleShot(true);
    bool launcherRunning = true;
    int launcherExitCode = 0;
    QObject::connect(&handoff, &ElevationHandoffServer::handoffAcknowledged, &loop, &QEventLoop::quit);
    QObject::connect(&acknowledgementTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!reapIfFinished(launched.pid, launcherExitCode))
            return;
        launcherRunning = false;
        poll.stop();
        if (launcherExitCode == 0)
            acknowledgementTimer.start(options.acknowledgementTimeoutMs);
        else
            loop.quit();
    });
    handoff.acknowledgeElevationHandoff();
    if (!handoff.acknowledged()) {
        poll.start(options.launcherPollIntervalMs);
        loop.exec();
    }

    if (!handoff.acknowledged()) {
        if (launcherRunning) {
            // Only reached when the event loop was told to quit from outside.
            AppDebugStream() << "[Privilege] Elevated instance did not acknowledge the handoff";
        } else if (launcherExitCode == kLauncherCancelled) {
            AppDebugStream() << "[Privilege] User cancelled UAC prompt";
        } else if (launcherExitCode != 0) {
            AppDebugStream() << "[Privilege] ShellExecuteEx failed with error:" << launcherExitCode;
        } else {
            AppDebugStream() << "[Privilege] Elevated instance did not acknowledge the handoff";
        }
        return false;
    }

    AppDebugStream() << "[Privilege] UAC elevation granted, restarting";
    QCoreApplication::quit();
    return true;
}

} // namespace Privilege
