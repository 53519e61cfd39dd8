#include "service/connectionAttemptLog.h"

#include "service/desktopNativeApi.h"
#include "service/environmentSnapshot.h"
#include "utils/utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <exception>

ConnectionAttemptLog::ConnectionAttemptLog(Writer writer)
    : m_write(std::move(writer))
{
}

void ConnectionAttemptLog::begin(const Start &start)
{
    m_timer.start();
    m_active = true;
    m_lastSelector = QJsonObject();
    m_logFiles.clear();
    m_expectedTunAddresses.clear();
    const QByteArray configText = QJsonDocument(start.config).toJson(QJsonDocument::Compact);
    m_record = QJsonObject{
        {QStringLiteral("startedAtUtc"), utcNowIso()},
        {QStringLiteral("attemptGeneration"), QString::number(start.generation)},
        {QStringLiteral("source"), start.source},
        {QStringLiteral("subscriptionId"), QString::number(start.subscriptionId)},
        {QStringLiteral("outbound"), start.route},
        {QStringLiteral("auto"), start.automatic},
        {QStringLiteral("tun"), start.tun},
        {QStringLiteral("localProxyPort"), start.localProxyPort},
        {QStringLiteral("elevated"), start.elevated},
        {QStringLiteral("routeCount"), start.routeCount},
        {QStringLiteral("config"),
         QJsonObject{{QStringLiteral("storage"), QStringLiteral("memory")}, {QStringLiteral("bytes"), int(configText.size())}}},
        {QStringLiteral("configSource"), QStringLiteral("startup_memory")},
    };
    try {
        m_logFiles = {kernelLogFilePath(), stderrLogFilePath(), stdoutLogFilePath()};
    } catch (const std::exception &error) {
        m_record.insert(QStringLiteral("logPathError"), QString::fromUtf8(error.what()));
        m_logFiles.clear();
    }
    if (!start.config.isEmpty()) {
        m_record.insert(QStringLiteral("configController"),
                        start.config.value(QStringLiteral("experimental"))
                            .toObject()
                            .value(QStringLiteral("clash_api"))
                            .toObject()
                            .value(QStringLiteral("external_controller")));
        for (const QJsonValue &inbound : start.config.value(QStringLiteral("inbounds")).toArray()) {
            if (inbound.toObject().value(QStringLiteral("type")).toString() != QLatin1String("tun"))
                continue;
            for (const QJsonValue &address : inbound.toObject().value(QStringLiteral("address")).toArray()) {
                if (m_expectedTunAddresses.size() >= 16)
                    break;
                if (address.isString())
                    m_expectedTunAddresses << address.toString();
            }
        }
        QJsonArray ruleFiles;
        for (const QJsonValue &ruleSet :
             start.config.value(QStringLiteral("route")).toObject().value(QStringLiteral("rule_set")).toArray()) {
            const QString path = ruleSet.toObject().value(QStringLiteral("path")).toString();
            if (!path.isEmpty())
                ruleFiles.append(fileDigest(path, false));
        }
        m_record.insert(QStringLiteral("ruleFiles"), ruleFiles);
    }
    m_write(QStringLiteral("startup_begin"), {{QStringLiteral("startup"), m_record}}, ConnectionDiagnosticDetail::Full);
}

void ConnectionAttemptLog::finish(const QString &outcome, const QString &reason, const QString &controller)
{
    if (!m_active)
        return;
    m_active = false;
    const bool connected = outcome == QLatin1String("connected");
    QJsonObject details{{QStringLiteral("outcome"), outcome},
                        {QStringLiteral("reason"), reason},
                        {QStringLiteral("finishedAtUtc"), utcNowIso()}};
    if (!connected) {
        QJsonArray references;
        const QString from = m_record.value(QStringLiteral("startedAtUtc")).toString();
        const QString to = details.value(QStringLiteral("finishedAtUtc")).toString();
        for (const QString &path : std::as_const(m_logFiles))
            references.append(nativeLogReference(path, from, to));
        details.insert(QStringLiteral("nativeLogReferences"), references);
    }
    m_write(QStringLiteral("startup_finished"), details,
            connected ? ConnectionDiagnosticDetail::Compact : ConnectionDiagnosticDetail::Full);
    if (outcome == QLatin1String("failed")) {
        const int port = QUrl(QStringLiteral("http://") + controller).port(0);
        scheduleEnvironmentSnapshot(m_record.value(QStringLiteral("attemptGeneration")).toString(),
                                    quint16(qBound(0, port, 65535)), m_expectedTunAddresses);
    }
}

void ConnectionAttemptLog::selectorResult(QJsonObject request, quint64 requestGeneration, quint64 currentGeneration,
                                          const QElapsedTimer &requestTimer, const QString &result)
{
    request.insert(QStringLiteral("result"), result);
    request.insert(QStringLiteral("requestElapsedMs"), requestTimer.elapsed());
    request.insert(QStringLiteral("generationChanged"), currentGeneration != requestGeneration);
    if (m_record.value(QStringLiteral("attemptGeneration")).toString() == QString::number(requestGeneration))
        m_lastSelector = request;
    m_write(QStringLiteral("selector_result"), {{QStringLiteral("request"), request}},
            result == QLatin1String("accepted") ? ConnectionDiagnosticDetail::Compact : ConnectionDiagnosticDetail::Full);
}

void ConnectionAttemptLog::describe(QJsonObject &details) const
{
    if (!m_record.isEmpty())
        details.insert(QStringLiteral("startupAttemptGeneration"), m_record.value(QStringLiteral("attemptGeneration")));
    details.insert(QStringLiteral("startupActive"), m_active);
    details.insert(QStringLiteral("elapsedMs"), m_timer.isValid() ? m_timer.elapsed() : qint64(-1));
}
