#pragma once

#include "service/connectionDiagnostics.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// The diagnostic record of one connection attempt: what it started from ("startup_begin"),
// how it ended ("startup_finished", with references into the engine's logs when it did not
// connect, and an environment snapshot when it failed) and the last selector request it made.
// Every connection diagnostic line carries the attempt's generation, whether it is still
// starting and its elapsed time.
class ConnectionAttemptLog
{
public:
    using Writer = std::function<void(const QString &event, QJsonObject details, ConnectionDiagnosticDetail detail)>;

    // What an attempt starts from.
    struct Start
    {
        QString source;
        quint64 generation = 0;
        qint64 subscriptionId = 0;
        QString route;
        bool automatic = false;
        bool tun = false;
        int localProxyPort = 0;
        bool elevated = false;
        int routeCount = 0;
        QJsonObject config;
    };

    // Diagnostic lines go through writer, which adds the controller's state.
    explicit ConnectionAttemptLog(Writer writer);

    void begin(const Start &start);
    // Ends the attempt being started (nothing when none is); controller is the engine's
    // control address, whose port the environment snapshot checks.
    void finish(const QString &outcome, const QString &reason, const QString &controller);
    // One selector request's result; it becomes the attempt's last selector when it belongs to it.
    void selectorResult(QJsonObject request, quint64 requestGeneration, quint64 currentGeneration,
                        const QElapsedTimer &requestTimer, const QString &result);

    // The attempt's fields of a diagnostic line.
    void describe(QJsonObject &details) const;
    QJsonObject lastSelector() const { return m_lastSelector; }

private:
    Writer m_write;
    QElapsedTimer m_timer;
    bool m_active = false;
    QJsonObject m_record;
    QJsonObject m_lastSelector;
    QStringList m_logFiles;
    QStringList m_expectedTunAddresses;
};
