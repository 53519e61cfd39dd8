#pragma once

#include "network/networkRequest.h"
#include "network/networkResult.h"

#include <QString>

#include <functional>

class EndpointPool;
class QObject;

// The usual accept rule of sendWithFailover: the endpoint answered (success, or an HTTP status
// other than a gateway's 502, 503 or 504), so trying another one would not help.
bool endpointResponded(const NetworkResult &result);

// Sends one logical request to a service that several interchangeable endpoints serve: probes
// the pool when it has no usable preferred endpoint, walks its ranking once, fails over while
// repeating is safe and the 20-second budget allows, and keeps the pool's knowledge current.
class ApiClient
{
public:
    ApiClient() = delete;

    // The panel API: the request is re-targeted to each host of the remote configuration's
    // API pool.
    static void send(const NetworkRequest &request, QObject *context,
                     std::function<void(const NetworkResult &)> callback, std::function<bool()> isWanted = {});
    // Waits in a nested event loop; throws NetworkError on failure.
    static NetworkResult sendBlocking(const NetworkRequest &request);
    // Any pool; accept tells whether a result counts as answered by its endpoint.
    static void sendWithFailover(EndpointPool &pool, std::function<NetworkRequest(const QString &)> makeRequest,
                                 std::function<bool(const NetworkResult &)> accept, QObject *context,
                                 std::function<void(const NetworkResult &)> callback,
                                 std::function<bool()> isWanted = {});
};
