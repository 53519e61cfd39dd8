/*
 * Finds listen ports by binding them: the preferred port first, then those above it, then whatever
 * the system hands out. The probe socket is closed before the caller gets the number, so the
 * result is a finding, not a reservation.
 */
#include "config/portSearch.h"

#include <QNetworkProxy>
#include <QTcpServer>

#include "config/appConfig.h"
#include "logger/logger.h"

namespace {
constexpr int kWindow = 100;
constexpr quint16 kMixedProxyPort = 1080;
constexpr quint16 kClashApiPort = 24601;
const QString kLoopback = QStringLiteral("127.0.0.1");
} // namespace

quint16 listenOnPort(const QHostAddress &address, quint16 port)
{
    QTcpServer server;
    server.setProxy(QNetworkProxy::NoProxy);
    if (!server.listen(address, port))
        return 0;
    // Asks the server instead of returning `port`, because for port 0 only the server knows the
    // system's choice.
    return server.serverPort();
}

quint16 findFreePort(const QHostAddress &address, quint16 start)
{
    if (start != 0) {
        // The sum is made in int because quint16 would wrap: start 65500 gives 65599, capped to
        // 65535.
        const int last = qMin(int(start) + kWindow - 1, 65535);
        for (int port = start; port <= last; ++port) {
            if (const quint16 bound = listenOnPort(address, quint16(port)))
                return bound;
        }
    }
    return listenOnPort(address, 0);
}

int chooseListenPort(const QString &address, int preferred, const QString &label)
{
    const quint16 found = findFreePort(QHostAddress(address), quint16(preferred));
    // Zero means that even the system's own choice could not be bound.
    if (found == 0) {
        Logger() << "[Config] No free " << label << " port found; using " << preferred;
        return preferred;
    }
    if (found != preferred)
        Logger() << "[Config] Port " << preferred << " is in use; " << label << " uses " << found;
    return found;
}

int chooseMixedProxyPort()
{
    const QString address = AppConfig::instance().lanProxy() ? QStringLiteral("0.0.0.0") : kLoopback;
    return chooseListenPort(address, kMixedProxyPort, QStringLiteral("mixed proxy"));
}

QString chooseClashApiController()
{
    return kLoopback + QLatin1Char(':') + QString::number(chooseListenPort(kLoopback, kClashApiPort, QStringLiteral("Clash API")));
}
