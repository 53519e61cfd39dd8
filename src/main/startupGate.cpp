#include "main/startupGate.h"

#include <QCoreApplication>
#include <QLocalServer>

#include "logger/logger.h"
#include "main/elevatedStart.h"
#include "main/singleInstance.h"
#include "platform/privilege.h"

using SingleInstance::InstanceNotifyResult;

StartupGate::StartupGate()
    : StartupGate(Timing{})
{
}

StartupGate::StartupGate(Timing timing)
    : m_timing(timing)
{
}

StartupGate::~StartupGate() = default;

std::optional<int> StartupGate::pass(const QString &serverName, const QString &handoffName)
{
    const bool elevatedRelaunch = !handoffName.isEmpty();
    const int wait = elevatedRelaunch ? m_timing.elevatedLockWaitMs : 0;

    m_startup = InstanceMutex::create(serverName + QLatin1String("-startup"));
    if (!m_startup->acquire(wait)) {
        SingleInstance::notifyRunningInstance(serverName);
        AppDebugStream() << "[Main] Another instance owns the startup gate; exiting";
        return 0;
    }

    if (elevatedRelaunch
        && (!Privilege::isElevated() || !ElevatedStart::receiveAcceptance(handoffName, m_timing.handoffTimeoutMs))) {
        AppDebugStream() << "[Main] Elevated instance handoff was not accepted; exiting";
        return 1;
    }

    m_owner = InstanceMutex::create(serverName + QLatin1String("-owner"));
    if (!m_owner->acquire(wait)) {
        SingleInstance::notifyRunningInstance(serverName);
        AppDebugStream() << "[Main] Existing instance retains ownership; exiting";
        return 0;
    }

    const InstanceNotifyResult probe = SingleInstance::notifyRunningInstance(serverName);
    if (probe != InstanceNotifyResult::NoInstance) {
        AppDebugStream() << "[Main] Existing instance found or IPC ownership is uncertain; exiting";
        return probe == InstanceNotifyResult::Delivered ? 0 : 1;
    }

    m_server = SingleInstance::createServer(serverName);
    if (!m_server)
        return 1;
    return std::nullopt;
}

std::unique_ptr<QLocalServer> StartupGate::takeServer()
{
    return std::move(m_server);
}

void StartupGate::releaseStartupLock()
{
    if (m_startup)
        m_startup->release();
}
