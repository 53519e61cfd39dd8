/*
 * Reads one HTTP request from a control connection, passes it to the engine and writes the reply,
 * or arranges a reset when the answer asks for one.
 */
#include "controlServer.h"

#include "engine.h"
#include "httpMessage.h"
#include "net.h"

#include <sys/socket.h>

namespace engine {

void serveControl(Engine &engine, int fd)
{
    HttpRequest request;
    if (!HttpRequest::read(fd, {}, true, engine.cancelled(), request)) {
        net::writeAll(fd, httpResponse(400, "{\"message\":\"Body invalid\"}"));
        return;
    }
    const Engine::ControlAnswer answer =
        engine.control(request.method, request.target, request.header("Authorization"), request.body);
    if (answer.reset) {
        // Lingering with a zero timeout makes the later close by the fd's owner send a reset.
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        return;
    }
    net::writeAll(fd, httpResponse(answer.status, answer.body));
}

} // namespace engine
