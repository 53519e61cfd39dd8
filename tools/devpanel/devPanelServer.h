#pragma once

#include "scenario.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QJsonObject>
#include <QSslConfiguration>

// The local stand-in for the configuration hosts and the panel backend: HTTPS on a loopback
// address, answers from a scenario, and every request appended as one JSON line (method, path,
// query, headers, and "body", or "bodyBase64" when the body is not UTF-8 text) to the request
// log, so tests can check exactly what the client sent.
class DevPanelServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit DevPanelServer(const Scenario &scenario, QObject *parent = nullptr);

    // Loads the PEM certificate chain and key; false with error set when they do not load.
    bool setupTls(const QString &certificatePath, const QString &keyPath, QString *error);
    // An empty path keeps the log in memory only (requestLog()).
    bool setRequestLog(const QString &path, QString *error);
    // Port 0 lets the system choose; returns the port, 0 on failure.
    quint16 start(const QHostAddress &address, quint16 port);
    // "127.0.0.1:port"
    QString host() const { return m_host; }

    // In-process users may change the answers while the server runs.
    Scenario &scenario() { return m_scenario; }
    QList<QJsonObject> requestLog() const { return m_requests; }
    // The value of the named header (in any case) of a request-log entry; empty when absent.
    static QString requestHeader(const QJsonObject &entry, const QString &name);

signals:
    void requestLogged(const QJsonObject &entry);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void record(const QHttpServerRequest &request);

    Scenario m_scenario;
    QFile m_logFile;
    QList<QJsonObject> m_requests;
    QString m_host;
};
