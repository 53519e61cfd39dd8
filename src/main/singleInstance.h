#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QObject;

// The single-instance local server and its one-line protocol: "show\n" brings the running
// window forward, "quit-for-upgrade:<pid>\n" lets an installer ask this instance to quit.
namespace SingleInstance {

enum class InstanceNotifyResult {
    Delivered = 0,  // a running instance received "show"
    NoInstance = 1, // nobody listens (refused or not found)
    Uncertain = 2,  // any other socket error
};

// The package identifier with disallowed characters replaced by '_', plus "-single-instance".
QString serverNameFor(const QString &packageIdentifier);

// Where the server of that name listens: in the directory of the instance locks, which only this
// user can write to (never the shared temporary folder). A path is taken as it is.
QString serverPathFor(const QString &serverName);

// Asks the server to show its window. A server of another user (by its peer credentials) is
// not the running instance and counts as none.
InstanceNotifyResult notifyRunningInstance(const QString &serverName, int connectTimeoutMs = 250);

// Listens at serverPathFor(serverName) for this user only, replacing a stale name left by a dead
// instance.
std::unique_ptr<QLocalServer> createServer(const QString &serverName);

// Serves the server's connections from now on (and those already waiting). showWindow
// runs for "show"; context ends the connections; a client that sends no full line is
// dropped after requestTimeoutMs.
void wireServer(QLocalServer *server, QObject *context, std::function<void()> showWindow,
                int requestTimeoutMs = 5000);
void handleInstanceRequest(QLocalSocket *socket, const std::function<void()> &showWindow,
                           int requestTimeoutMs = 5000);

} // namespace SingleInstance
