#include "main/singleInstance.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include "logger/logger.h"
#include "main/instanceMutex.h"
#include "platform/privilege.h"

namespace {
constexpr qint64 kReadBufferSize = 256;
const char kRequestHandled[] = "requestHandled";
const char kQuitPrefix[] = "quit-for-upgrade:";

bool allowedServerNameChar(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
        return true;
    if (u == '-' || u == '.' || u == '_')
        return true;
    return u >= 0x80 && c.isLetterOrNumber();
}

void reply(QLocalSocket *socket, const char *line)
{
    socket->write(line);
    // Out at once: an accepted upgrade request ends the event loop right after.
    socket->flush();
    socket->disconnectFromServer();
}

void readRequest(QLocalSocket *socket, const std::function<void()> &showWindow)
{
    if (socket->property(kRequestHandled).toBool())
        return;
    if (!socket->canReadLine()) {
        // The read buffer holds at most 256 bytes: a longer line can never complete.
        if (socket->bytesAvailable() >= kReadBufferSize) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    socket->setProperty(kRequestHandled, true);
    const QByteArray line = socket->readLine(kReadBufferSize + 1);

    if (line == "show\n") {
        if (showWindow)
            showWindow();
        socket->disconnectFromServer();
        return;
    }
    if (line.startsWith(kQuitPrefix)) {
        const QByteArray expected = kQuitPrefix + QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        if (line != expected) {
            reply(socket, "wrong-instance\n");
            return;
        }
        if (qApp && qApp->property(Privilege::handoffPendingProperty).toBool()) {
            reply(socket, "busy\n");
            Logger() << "[Main][UpgradeExit]: rejected: elevation handoff in progress";
            return;
        }
        reply(socket, "accepted\n");
        Logger() << "[Main][UpgradeExit]: installer requested graceful shutdown";
        // Sent, not posted, so the connection controller's filter sees it at once and can
        // hold the quit back until the tunnel is down.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(app, &quit);
        }
        return;
    }
    reply(socket, "unsupported\n");
}
} // namespace

namespace SingleInstance {

QString serverNameFor(const QString &packageIdentifier)
{
    QString name = packageIdentifier;
    for (QChar &c : name) {
        if (!allowedServerNameChar(c))
            c = QLatin1Char('_');
    }
    return name + QLatin1String("-single-instance");
}

QString serverPathFor(const QString &serverName)
{
    if (serverName.startsWith(QLatin1Char('/')))
        return serverName;
    const QString directory = InstanceMutex::lockDirectory();
    return directory.isEmpty() ? QString() : directory + QLatin1Char('/') + serverName;
}

InstanceNotifyResult notifyRunningInstance(const QString &serverName, int connectTimeoutMs)
{
    const QString path = serverPathFor(serverName);
    if (path.isEmpty())
        return InstanceNotifyResult::Uncertain;
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::WriteOnly);
    if (socket.waitForConnected(connectTimeoutMs)) {
        if (!Privilege::isTrustedLocalPeer(socket)) {
            AppDebugStream() << "[Main] The single-instance socket belongs to another user; ignored";
            socket.abort();
            return InstanceNotifyResult::NoInstance;
        }
        socket.write("show\n");
        socket.flush();
        socket.waitForBytesWritten(250);
        socket.disconnectFromServer();
        return InstanceNotifyResult::Delivered;
    }
    const QLocalSocket::LocalSocketError error = socket.error();
    if (error == QLocalSocket::ConnectionRefusedError || error == QLocalSocket::ServerNotFoundError)
        return InstanceNotifyResult::NoInstance;
    return InstanceNotifyResult::Uncertain;
}

std::unique_ptr<QLocalServer> createServer(const QString &serverName)
{
    const QString path = serverPathFor(serverName);
    if (path.isEmpty()) {
        AppDebugStream() << "[Main] Failed to create single-instance server: no private runtime directory";
        return nullptr;
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    bool listening = server->listen(path);
    if (!listening && server->serverError() == QAbstractSocket::AddressInUseError && QLocalServer::removeServer(path))
        listening = server->listen(path);
    if (!listening) {
        AppDebugStream() << "[Main] Failed to create single-instance server:" << server->errorString();
        return nullptr;
    }
    return server;
}

void wireServer(QLocalServer *server, QObject *context, std::function<void()> showWindow, int requestTimeoutMs)
{
    const auto takePending = [server, showWindow, requestTimeoutMs] {
        while (server->hasPendingConnections())
            handleInstanceRequest(server->nextPendingConnection(), showWindow, requestTimeoutMs);
    };
    QObject::connect(server, &QLocalServer::newConnection, context, takePending);
    takePending();
}

void handleInstanceRequest(QLocalSocket *socket, const std::function<void()> &showWindow, int requestTimeoutMs)
{
    if (!Privilege::isTrustedLocalPeer(*socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setReadBufferSize(kReadBufferSize);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(requestTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, showWindow] { readRequest(socket, showWindow); });
    readRequest(socket, showWindow);
}

} // namespace SingleInstance
