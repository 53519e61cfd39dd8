#pragma once

#include "network/networkRequest.h"
#include "network/networkResult.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The one place where the client's requests become Qt replies. Owns the shared manager and the
// process-wide tunnel and route-recovery state: while the tunnel is up or routes are settling,
// requests to non-loopback hosts get fresh managers and no kept-alive connections, and a tunnel
// change aborts the requests still running on the old route.
class NetworkHandler : public QObject
{
    Q_OBJECT
public:
    static NetworkHandler &instance();
    ~NetworkHandler() override;

    // Calls callback exactly once with the result, unless context (may be null) or the reply is
    // destroyed first. asynchronous only shows in the diagnostics.
    void dispatch(const NetworkRequest &request, QObject *context, std::function<void(const NetworkResult &)> callback,
                  bool asynchronous);
    void send(const NetworkRequest &request, QObject *context, std::function<void(const NetworkResult &)> callback);
    // Waits in a nested event loop; throws NetworkError on failure or when the wait is ended
    // from outside ("Request interrupted").
    NetworkResult sendBlocking(const NetworkRequest &request);

    static void setTunnelActive(bool active);
    static bool tunnelActive();
    // Opens the window or extends it to at least durationMs from now; below 1 ends it.
    static void startRouteRecovery(int durationMs);
    static bool routeRecoveryActive();
    static void resetConnections();

private:
    NetworkHandler();
    void trackReply(QNetworkReply *reply);
    void abortTrackedReplies();
    void clearManagerCaches();
    void releaseManager();

    QNetworkAccessManager *manager = nullptr;
    QList<QPointer<QNetworkReply>> trackedReplies;
};
