#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// The old instance's side of an elevated relaunch: a private local server named after the
// single-instance server plus "-handoff-" and a fresh UUID. The first trusted peer that
// connects is answered "accepted\n"; that acknowledgement ends this instance's role.
class ElevationHandoffServer : public QObject
{
    Q_OBJECT

public:
    explicit ElevationHandoffServer(QObject *parent = nullptr);
    ~ElevationHandoffServer() override;

    // Listens on "<singleInstanceServerName>-handoff-<uuid>", for this user only.
    bool listen(const QString &singleInstanceServerName);
    bool isListening() const;
    QString serverName() const;
    bool acknowledged() const { return m_acknowledged; }

    // Takes one pending connection and acknowledges it.
    void acknowledgeElevationHandoff();

signals:
    void handoffAcknowledged();

private:
    std::unique_ptr<QLocalServer> m_server;
    bool m_acknowledged = false;
};
