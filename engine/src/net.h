#pragma once

#include <atomic>
#include <string>

namespace engine {

// Blocking POSIX socket helpers. Every wait polls in short slices and gives up once
// `cancel` is set, so stopping the engine never hangs on a slow peer.
namespace net {

struct HostPort
{
    std::string host;
    int port = -1;
};

// "host:port", "[v6]:port"; false when the port is missing or out of range.
bool splitHostPort(const std::string &text, HostPort &out);
std::string joinHostPort(const std::string &host, int port);

// Binds and listens; on failure returns -1 and an error such as
// "listen tcp 127.0.0.1:1080: bind: address already in use".
int listenTcp(const std::string &host, int port, std::string &error);
// The port a bound socket actually listens on.
int localPort(int fd);

// Connects to host:port (names resolved with getaddrinfo); -1 on failure with an error text.
int connectTcp(const std::string &host, int port, const std::atomic<bool> &cancel, std::string &error,
               int timeoutMs = 10000);

// Reads up to `size` bytes; 0 on orderly close, -1 on error or cancel.
long readSome(int fd, char *buf, long size, const std::atomic<bool> &cancel);
bool writeAll(int fd, const char *data, long size);
bool writeAll(int fd, const std::string &data);
// Reads exactly `size` bytes.
bool readExact(int fd, char *buf, long size, const std::atomic<bool> &cancel);

// Copies bytes both ways until either side closes or cancel is set.
void relay(int a, int b, const std::atomic<bool> &cancel);

// Aborts a connection with a reset instead of an orderly close.
void resetAndClose(int fd);

} // namespace net
} // namespace engine
