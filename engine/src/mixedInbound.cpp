#include "mixedInbound.h"

#include "engine.h"
#include "httpMessage.h"
#include "net.h"

#include <arpa/inet.h>
#include <strings.h>
#include <unistd.h>

namespace engine {

namespace {

// An upstream socket that the engine can shut down while a worker waits on it.
class Upstream
{
public:
    Upstream(Engine &engine, int fd) : m_engine(engine), m_fd(fd)
    {
        if (m_fd >= 0)
            m_engine.trackFd(m_fd);
    }
    ~Upstream()
    {
        if (m_fd >= 0) {
            m_engine.untrackFd(m_fd);
            ::close(m_fd);
        }
    }
    Upstream(const Upstream &) = delete;
    Upstream &operator=(const Upstream &) = delete;
    int fd() const { return m_fd; }

private:
    Engine &m_engine;
    int m_fd;
};

void relayRecorded(Engine &engine, int client, int upstream, const std::string &tag, const char *protocol,
                   const std::string &host, int port)
{
    const long long id = engine.beginConnection(tag, protocol, host, port);
    net::relay(client, upstream, engine.cancelled());
    engine.endConnection(id);
}

void socksReply(int fd, unsigned char code)
{
    const unsigned char reply[10] = {5, code, 0, 1, 0, 0, 0, 0, 0, 0};
    net::writeAll(fd, reinterpret_cast<const char *>(reply), sizeof reply);
}

void serveSocks(Engine &engine, int fd, const std::string &tag)
{
    const auto &cancel = engine.cancelled();
    unsigned char count = 0;
    if (!net::readExact(fd, reinterpret_cast<char *>(&count), 1, cancel))
        return;
    std::string methods(count, '\0');
    if (count && !net::readExact(fd, methods.data(), count, cancel))
        return;
    if (methods.find('\0') == std::string::npos) {
        net::writeAll(fd, std::string("\x05\xff", 2));
        return;
    }
    net::writeAll(fd, std::string("\x05\x00", 2));

    unsigned char head[4];
    if (!net::readExact(fd, reinterpret_cast<char *>(head), 4, cancel) || head[0] != 5)
        return;
    std::string host;
    if (head[3] == 1) {
        unsigned char a[4];
        char text[INET_ADDRSTRLEN];
        if (!net::readExact(fd, reinterpret_cast<char *>(a), 4, cancel))
            return;
        host = ::inet_ntop(AF_INET, a, text, sizeof text);
    } else if (head[3] == 3) {
        unsigned char len = 0;
        if (!net::readExact(fd, reinterpret_cast<char *>(&len), 1, cancel))
            return;
        host.resize(len);
        if (len && !net::readExact(fd, host.data(), len, cancel))
            return;
    } else if (head[3] == 4) {
        unsigned char a[16];
        char text[INET6_ADDRSTRLEN];
        if (!net::readExact(fd, reinterpret_cast<char *>(a), 16, cancel))
            return;
        host = ::inet_ntop(AF_INET6, a, text, sizeof text);
    } else {
        socksReply(fd, 8); // address type not supported
        return;
    }
    unsigned char portBytes[2];
    if (!net::readExact(fd, reinterpret_cast<char *>(portBytes), 2, cancel))
        return;
    const int port = (portBytes[0] << 8) | portBytes[1];
    if (head[1] != 1) {
        socksReply(fd, 7); // command not supported
        return;
    }
    std::string error;
    Upstream upstream(engine, net::connectTcp(host, port, cancel, error));
    if (upstream.fd() < 0) {
        socksReply(fd, 5);
        return;
    }
    socksReply(fd, 0);
    relayRecorded(engine, fd, upstream.fd(), tag, "socks5", host, port);
}

bool hopByHop(const std::string &name)
{
    for (const char *h : {"Connection", "Proxy-Connection", "Proxy-Authorization", "Keep-Alive"})
        if (::strcasecmp(name.c_str(), h) == 0)
            return true;
    return false;
}

// Connects to an HTTP client's target; when that is impossible the client gets the answer:
// 400 without a host, 502 when the target cannot be reached.
int dialForHttpClient(Engine &engine, int fd, const net::HostPort &target)
{
    if (target.host.empty()) {
        net::writeAll(fd, httpResponse(400, {}));
        return -1;
    }
    std::string error;
    const int upstream = net::connectTcp(target.host, target.port, engine.cancelled(), error);
    if (upstream < 0)
        net::writeAll(fd, httpResponse(502, {}));
    return upstream;
}

void serveHttp(Engine &engine, int fd, const std::string &tag, std::string prefix)
{
    const auto &cancel = engine.cancelled();
    HttpRequest request;
    if (!HttpRequest::read(fd, std::move(prefix), false, cancel, request)) {
        net::writeAll(fd, httpResponse(400, {}));
        return;
    }
    if (request.method == "CONNECT") {
        net::HostPort target;
        if (!net::splitHostPort(request.target, target))
            target = {};
        Upstream upstream(engine, dialForHttpClient(engine, fd, target));
        if (upstream.fd() < 0)
            return;
        net::writeAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
        if (!request.rest.empty() && !net::writeAll(upstream.fd(), request.rest))
            return;
        relayRecorded(engine, fd, upstream.fd(), tag, "http", target.host, target.port);
        return;
    }

    static const std::string scheme = "http://";
    if (request.target.compare(0, scheme.size(), scheme) != 0) {
        net::writeAll(fd, httpResponse(400, {}));
        return;
    }
    const std::string afterScheme = request.target.substr(scheme.size());
    const auto slash = afterScheme.find('/');
    const std::string authority = afterScheme.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : afterScheme.substr(slash);
    net::HostPort target;
    if (!net::splitHostPort(authority, target)) {
        target.host = authority;
        if (!authority.empty() && authority.front() == '[' && authority.back() == ']')
            target.host = authority.substr(1, authority.size() - 2);
        target.port = 80;
    }
    Upstream upstream(engine, dialForHttpClient(engine, fd, target));
    if (upstream.fd() < 0)
        return;
    std::string forwarded = request.method + " " + path + " " + request.version + "\r\n";
    for (const auto &h : request.headers)
        if (!hopByHop(h.first))
            forwarded += h.first + ": " + h.second + "\r\n";
    forwarded += "Connection: close\r\n\r\n";
    forwarded += request.rest;
    if (!net::writeAll(upstream.fd(), forwarded))
        return;
    relayRecorded(engine, fd, upstream.fd(), tag, "http", target.host, target.port);
}

} // namespace

void serveMixed(Engine &engine, int fd, const std::string &inboundTag)
{
    char first = 0;
    if (net::readSome(fd, &first, 1, engine.cancelled()) != 1)
        return;
    if (first == 5)
        serveSocks(engine, fd, inboundTag);
    else
        serveHttp(engine, fd, inboundTag, std::string(1, first));
}

} // namespace engine
