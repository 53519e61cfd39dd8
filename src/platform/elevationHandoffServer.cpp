#include "platform/elevationHandoffServer.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>

#include "platform/privilege.h"

namespace {
constexpr char kAccepted[] = "accepted\n";
constexpr qint64 kAcceptedLength = sizeof(kAccepted) - 1;
} // namespace

ElevationHandoffServer::ElevationHandoffServer(QObject *parent)
    : QObject(parent)
{
}

ElevationHandoffServer::~ElevationHandoffServer() = default;

bool ElevationHandoffServer::listen(const QString &singleInstanceServerName)
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = singleInstanceServerName + QLatin1String("-handoff-")
                         + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!m_server->listen(name)) {
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &ElevationHandoffServer::acknowledgeElevationHandoff);
    return true;
}

bool ElevationHandoffServer::isListening() const
{
    return m_server && m_server->isListening();
}

QString ElevationHandoffServer::serverName() const
{
    return m_server ? m_server->serverName() : QString();
}

void ElevationHandoffServer::acknowledgeElevationHandoff()
{
    if (!m_server || m_acknowledged || !m_server->hasPendingConnections())
        return;
    QLocalSocket *socket = m_server->nextPendingConnection();
    if (!Privilege::isTrustedLocalPeer(*socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (socket->write(kAccepted, kAcceptedLength) == kAcceptedLength) {
        socket->flush();
        if (socket->bytesToWrite() > 0)
            socket->waitForBytesWritten(1000);
        m_acknowledged = socket->bytesToWrite() == 0;
    }
    socket->deleteLater();
    if (m_acknowledged)
        emit handoffAcknowledged();
}
