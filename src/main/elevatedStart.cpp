/*
 * Decides from the command line whether this start takes over from another instance, then waits
 * for that instance's word over a local socket. checkArguments supplies the name receiveAcceptance
 * connects to, and leaves it empty unless it returns Handoff.
 */
#include "main/elevatedStart.h"

#include <QElapsedTimer>
#include <QLocalSocket>

namespace {
const QString kTunEnabled = QStringLiteral("--tun-enabled");
const QString kHandoffPrefix = QStringLiteral("--elevation-handoff=");
} // namespace

namespace ElevatedStart {

ArgumentCheck checkArguments(const QStringList &arguments, const QString &singleInstanceServerName,
                             QString &handoffName)
{
    handoffName.clear();
    bool found = false;
    // Searched over the whole list beforehand, so the two options may come in either order.
    const bool tunEnabled = arguments.mid(1).contains(kTunEnabled);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(kHandoffPrefix))
            continue;
        if (!tunEnabled || found) {
            handoffName.clear();
            return ArgumentCheck::InvalidArguments;
        }
        found = true;
        handoffName = argument.mid(kHandoffPrefix.size());
        // For server name "app", "app-handoff-7" passes and "other-handoff-7" is refused.
        if (!handoffName.startsWith(singleInstanceServerName + QLatin1String("-handoff-"))) {
            handoffName.clear();
            return ArgumentCheck::InvalidEndpoint;
        }
    }
    return found ? ArgumentCheck::Handoff : ArgumentCheck::NoHandoff;
}

bool receiveAcceptance(const QString &handoffName, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(handoffName, QIODevice::ReadWrite);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QElapsedTimer elapsed;
    elapsed.start();
    // Data may arrive in pieces: after "acc" the loop waits again, but only for the time left
    // since connecting.
    while (!socket.canReadLine()) {
        const qint64 remaining = timeoutMs - elapsed.elapsed();
        if (remaining <= 0 || socket.state() != QLocalSocket::ConnectedState)
            return false;
        socket.waitForReadyRead(int(remaining));
    }
    return socket.readLine() == "accepted\n";
}

} // namespace ElevatedStart
