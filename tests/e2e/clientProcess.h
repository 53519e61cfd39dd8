#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

// A profile of its own (XDG folders and TMPDIR) for one whole-program run of the client.
class ClientProfile
{
public:
    // Creates the folders under root/name.
    ClientProfile(const QString &root, const QString &name);

    QString path() const { return m_path; }
    QString tempDir() const { return m_path + QStringLiteral("/tmp"); }
    QString configDir() const { return m_path + QStringLiteral("/config"); }
    QProcessEnvironment environment() const;
    // Points this process's own XDG folders and TMPDIR at the profile (and its children
    // at the same loopback-only servers).
    void applyToThisProcess() const;
    // Every file below the profile, relative to it.
    QStringList files() const;
    QString serverName() const { return QStringLiteral("com.qumo.app-single-instance"); }
    // In the runtime folder, where only this user can write.
    QString runtimeDir() const { return m_path + QStringLiteral("/runtime"); }
    QString serverPath() const { return runtimeDir() + QLatin1Char('/') + serverName(); }

private:
    QString m_path;
};

// One run of build/bin/qumo.
class ClientProcess
{
public:
    explicit ClientProcess(const ClientProfile &profile, QProcessEnvironment extra = {});
    ~ClientProcess();

    static QString executable();

    void start(const QStringList &arguments = {});
    qint64 pid() const { return m_process->processId(); }
    bool isRunning() const { return m_process->state() != QProcess::NotRunning; }
    // Waits for the end; false when it did not end within the time.
    bool waitForExit(int timeoutMs);
    int exitCode() const { return m_process->exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process->exitStatus(); }
    void kill();

    // Waits until the single-instance server answers requests.
    bool waitUntilServing(int timeoutMs = 15000) const;
    // Sends one request line and returns what came back before the server hung up.
    QByteArray request(const QByteArray &bytes, int timeoutMs = 3000) const;
    // Asks the running instance to quit, as an installer does; true when it accepted.
    bool quitForUpgrade() const;

private:
    const ClientProfile &m_profile;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_process;
};

// A request to the single-instance server of a profile; empty when nobody answered.
QByteArray sendInstanceRequest(const ClientProfile &profile, const QByteArray &bytes, int timeoutMs = 3000,
                               bool *connected = nullptr);

// A JSON file's top-level object (the engine's report, for one); empty when unreadable.
QJsonObject readJsonFile(const QString &path);
// Waits for a child of this process started outside QProcess (through a launcher that execs
// it), keeping this thread's events going; false when it did not end within the time.
bool waitForChildExit(qint64 pid, int timeoutMs, int &exitCode);
