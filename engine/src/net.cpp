#include "net.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace engine::net {

namespace {
constexpr int kSliceMs = 50;

// Waits for `events` on fd; 1 ready, 0 timed out or cancelled, -1 error.
int waitFor(int fd, short events, const std::atomic<bool> &cancel, int timeoutMs)
{
    int waited = 0;
    for (;;) {
        if (cancel.load())
            return 0;
        pollfd p{fd, events, 0};
        const int slice = timeoutMs < 0 ? kSliceMs : std::min(kSliceMs, timeoutMs - waited);
        const int r = ::poll(&p, 1, slice);
        if (r > 0)
            return 1;
        if (r < 0 && errno != EINTR)
            return -1;
        waited += slice;
        if (timeoutMs >= 0 && waited >= timeoutMs)
            return 0;
    }
}

std::string errnoText(int code)
{
    switch (code) {
    case EADDRINUSE: return "address already in use";
    case EADDRNOTAVAIL: return "cannot assign requested address";
    case EACCES: return "permission denied";
    case ECONNREFUSED: return "connection refused";
    case ETIMEDOUT: return "i/o timeout";
    case ENETUNREACH: return "network is unreachable";
    case EHOSTUNREACH: return "no route to host";
    default: return std::strerror(code);
    }
}
} // namespace

bool splitHostPort(const std::string &text, HostPort &out)
{
    std::string host;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos)
            return false;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string::npos)
            return false;
    }
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int value = std::stoi(port);
    if (value > 65535)
        return false;
    out.host = host;
    out.port = value;
    return true;
}

std::string joinHostPort(const std::string &host, int port)
{
    if (host.find(':') != std::string::npos)
        return "[" + host + "]:" + std::to_string(port);
    return host + ":" + std::to_string(port);
}

int listenTcp(const std::string &host, int port, std::string &error)
{
    const std::string where = "listen tcp " + joinHostPort(host, port) + ": ";
    sockaddr_storage addr{};
    socklen_t len = 0;
    int family = AF_INET;
    in_addr v4{};
    in6_addr v6{};
    if (host.empty() || ::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        auto *a = reinterpret_cast<sockaddr_in *>(&addr);
        a->sin_family = AF_INET;
        a->sin_port = htons(uint16_t(port));
        a->sin_addr = host.empty() ? in_addr{htonl(INADDR_ANY)} : v4;
        len = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        family = AF_INET6;
        auto *a = reinterpret_cast<sockaddr_in6 *>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(uint16_t(port));
        a->sin6_addr = v6;
        len = sizeof(sockaddr_in6);
    } else {
        error = where + "invalid listen address";
        return -1;
    }
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = where + "socket: " + errnoText(errno);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        error = where + "bind: " + errnoText(errno);
        ::close(fd);
        return -1;
    }
    if (::listen(fd, 128) != 0) {
        error = where + "listen: " + errnoText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int localPort(int fd)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return -1;
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
}

int connectTcp(const std::string &host, int port, const std::atomic<bool> &cancel, std::string &error, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        error = "lookup " + host + ": " + ::gai_strerror(rc);
        return -1;
    }
    int result = -1;
    error = "dial tcp " + joinHostPort(host, port) + ": no address";
    for (addrinfo *ai = list; ai && result < 0; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0)
            continue;
        int code = 0;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            code = errno;
            if (code == EINPROGRESS) {
                const int w = waitFor(fd, POLLOUT, cancel, timeoutMs);
                socklen_t len = sizeof code;
                if (w == 1)
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &len);
                else
                    code = ETIMEDOUT;
            }
        }
        if (code == 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            result = fd;
        } else {
            error = "dial tcp " + joinHostPort(host, port) + ": connect: " + errnoText(code);
            ::close(fd);
        }
    }
    ::freeaddrinfo(list);
    return result;
}

long readSome(int fd, char *buf, long size, const std::atomic<bool> &cancel)
{
    for (;;) {
        const int w = waitFor(fd, POLLIN, cancel, -1);
        if (w <= 0)
            return -1;
        const long n = ::recv(fd, buf, size_t(size), 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool writeAll(int fd, const char *data, long size)
{
    while (size > 0) {
        const long n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool writeAll(int fd, const std::string &data)
{
    return writeAll(fd, data.data(), long(data.size()));
}

bool readExact(int fd, char *buf, long size, const std::atomic<bool> &cancel)
{
    while (size > 0) {
        const long n = readSome(fd, buf, size, cancel);
        if (n <= 0)
            return false;
        buf += n;
        size -= n;
    }
    return true;
}

void relay(int a, int b, const std::atomic<bool> &cancel)
{
    char buf[16384];
    bool aOpen = true;
    bool bOpen = true;
    while ((aOpen || bOpen) && !cancel.load()) {
        pollfd p[2] = {{a, short(aOpen ? POLLIN : 0), 0}, {b, short(bOpen ? POLLIN : 0), 0}};
        const int r = ::poll(p, 2, kSliceMs);
        if (r < 0 && errno != EINTR)
            return;
        if (r <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int from = i == 0 ? a : b;
            const int to = i == 0 ? b : a;
            const long n = ::recv(from, buf, sizeof buf, 0);
            if (n > 0) {
                if (!writeAll(to, buf, n))
                    return;
            } else if (n == 0 || errno != EINTR) {
                // Half-close: pass the end of stream on and keep the other direction.
                ::shutdown(to, SHUT_WR);
                (i == 0 ? aOpen : bOpen) = false;
                if (n < 0)
                    return;
            }
        }
    }
}

void resetAndClose(int fd)
{
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

} // namespace engine::net
