#include "clientProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QThread>

#include <signal.h>
#include <sys/wait.h>

namespace {
const struct
{
    const char *variable;
    const char *folder;
} kFolders[] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
                {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}};
} // namespace

ClientProfile::ClientProfile(const QString &root, const QString &name)
    : m_path(root + QLatin1Char('/') + name)
{
    for (const auto &f : kFolders) {
        const QString folder = m_path + QLatin1Char('/') + QLatin1String(f.folder);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

QProcessEnvironment ClientProfile::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &f : kFolders)
        environment.insert(QLatin1String(f.variable), m_path + QLatin1Char('/') + QLatin1String(f.folder));
    // Nothing leaves the machine: the remote configuration and the client's resolver point
    // at a closed port on loopback.
    environment.insert(QStringLiteral("QUMO_CONFIG_DOMAINS"), QStringLiteral("127.0.0.1:9"));
    environment.insert(QStringLiteral("QUMO_DNS_SERVERS"), QStringLiteral("127.0.0.1:9"));
    return environment;
}

void ClientProfile::applyToThisProcess() const
{
    const QProcessEnvironment environment = this->environment();
    for (const auto &f : kFolders)
        qputenv(f.variable, QFile::encodeName(environment.value(QLatin1String(f.variable))));
    for (const char *variable : {"QUMO_CONFIG_DOMAINS", "QUMO_DNS_SERVERS"})
        qputenv(variable, environment.value(QLatin1String(variable)).toLocal8Bit());
}

QStringList ClientProfile::files() const
{
    QStringList found;
    QDirIterator it(m_path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        if (!it.fileInfo().isDir())
            found << QDir(m_path).relativeFilePath(entry);
    }
    return found;
}

ClientProcess::ClientProcess(const ClientProfile &profile, QProcessEnvironment extra)
    : m_profile(profile)
    , m_environment(profile.environment())
    , m_process(std::make_unique<QProcess>())
{
    for (const QString &key : extra.keys())
        m_environment.insert(key, extra.value(key));
    m_process->setProcessEnvironment(m_environment);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
}

ClientProcess::~ClientProcess()
{
    if (isRunning()) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString ClientProcess::executable()
{
    return qEnvironmentVariable("QUMO_BUILD_DIR") + QStringLiteral("/bin/qumo");
}

void ClientProcess::start(const QStringList &arguments)
{
    m_process->start(executable(), arguments);
    m_process->waitForStarted(5000);
}

bool ClientProcess::waitForExit(int timeoutMs)
{
    return m_process->state() == QProcess::NotRunning || m_process->waitForFinished(timeoutMs);
}

void ClientProcess::kill()
{
    ::kill(pid_t(m_process->processId()), SIGKILL);
    m_process->waitForFinished(5000);
}

bool ClientProcess::waitUntilServing(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process->state() == QProcess::NotRunning)
            return false;
        if (sendInstanceRequest(m_profile, "ready?\n", 1000) == "unsupported\n")
            return true;
        QThread::msleep(50);
    }
    return false;
}

QByteArray ClientProcess::request(const QByteArray &bytes, int timeoutMs) const
{
    return sendInstanceRequest(m_profile, bytes, timeoutMs);
}

bool ClientProcess::quitForUpgrade() const
{
    return request("quit-for-upgrade:" + QByteArray::number(pid()) + "\n") == "accepted\n";
}

QByteArray sendInstanceRequest(const ClientProfile &profile, const QByteArray &bytes, int timeoutMs, bool *connected)
{
    QLocalSocket socket;
    socket.connectToServer(profile.serverPath());
    const bool up = socket.waitForConnected(1000);
    if (connected)
        *connected = up;
    if (!up)
        return {};
    socket.write(bytes);
    socket.flush();
    QByteArray reply;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && socket.state() == QLocalSocket::ConnectedState) {
        if (socket.waitForReadyRead(int(qMin<qint64>(50, deadline.remainingTime()))))
            reply += socket.readAll();
    }
    reply += socket.readAll();
    return reply;
}

QJsonObject readJsonFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool waitForChildExit(qint64 pid, int timeoutMs, int &exitCode)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        int status = 0;
        if (waitpid(pid_t(pid), &status, WNOHANG) == pid_t(pid)) {
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return false;
}
