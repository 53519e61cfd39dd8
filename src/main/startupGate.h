#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "main/instanceMutex.h"

class QLocalServer;

// The single-instance gate of start-up: the startup lock, the handoff of an elevated
// relaunch, the owner lock, the probe for a running instance and the server. The object
// holds the owner lock until it is destroyed, which start-up arranges to happen only
// after the application object is gone.
class StartupGate
{
public:
    struct Timing
    {
        int elevatedLockWaitMs = 15000; // lock waits of an elevated relaunch (0 otherwise)
        int handoffTimeoutMs = 15000;
    };

    StartupGate();
    explicit StartupGate(Timing timing);
    ~StartupGate();

    // Runs the gate. Returns the process exit code when start-up must end here; nothing
    // when this process is now the single instance and server() listens.
    std::optional<int> pass(const QString &serverName, const QString &handoffName);

    // The listening server, handed to start-up, which deletes it before the application.
    std::unique_ptr<QLocalServer> takeServer();

    // Lets the next start in, once the server name is published; the owner lock stays.
    void releaseStartupLock();

private:
    Timing m_timing;
    std::unique_ptr<InstanceMutex> m_startup;
    std::unique_ptr<InstanceMutex> m_owner;
    std::unique_ptr<QLocalServer> m_server;
};
