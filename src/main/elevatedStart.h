#pragma once

#include <QString>
#include <QStringList>

// The new instance's side of an elevated relaunch: its command line names the handoff
// server of the instance that started it, which must say "accepted\n" before this one
// may take over.
namespace ElevatedStart {

enum class ArgumentCheck {
    NoHandoff,       // an ordinary start
    Handoff,         // a valid handoff request; the name is filled in
    InvalidArguments, // "--elevation-handoff=" without "--tun-enabled", or given twice
    InvalidEndpoint, // the name is not under this program's server name
};

// arguments include the program at index 0, as QCoreApplication::arguments() does.
ArgumentCheck checkArguments(const QStringList &arguments, const QString &singleInstanceServerName,
                             QString &handoffName);

// Connects to the handoff server and waits for its one line; true only for "accepted\n".
// Each wait (connection, line) is bounded by timeoutMs.
bool receiveAcceptance(const QString &handoffName, int timeoutMs = 15000);

} // namespace ElevatedStart
