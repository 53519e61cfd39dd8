#include "httpMessage.h"

#include "net.h"

#include <algorithm>
#include <strings.h>

namespace engine {

namespace {
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 1024 * 1024;

std::string trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

const char *reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
} // namespace

std::string HttpRequest::header(const std::string &name) const
{
    for (const auto &h : headers)
        if (::strcasecmp(h.first.c_str(), name.c_str()) == 0)
            return h.second;
    return {};
}

bool HttpRequest::read(int fd, std::string prefix, bool readBody, const std::atomic<bool> &cancel, HttpRequest &out)
{
    std::string data = std::move(prefix);
    size_t end = std::string::npos;
    char buf[4096];
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHead)
            return false;
        const long n = net::readSome(fd, buf, sizeof buf, cancel);
        if (n <= 0)
            return false;
        data.append(buf, size_t(n));
    }
    const std::string head = data.substr(0, end);
    out.rest = data.substr(end + 4);

    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto sp1 = requestLine.find(' ');
    const auto sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1)
        return false;
    out.method = requestLine.substr(0, sp1);
    out.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    out.version = requestLine.substr(sp2 + 1);
    if (out.version.rfind("HTTP/1.", 0) != 0 || out.target.empty())
        return false;
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        out.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }
    if (!readBody)
        return true;
    const std::string length = out.header("Content-Length");
    size_t want = 0;
    if (!length.empty()) {
        if (length.find_first_not_of("0123456789") != std::string::npos || length.size() > 9)
            return false;
        want = size_t(std::stoul(length));
        if (want > kMaxBody)
            return false;
    }
    while (out.rest.size() < want) {
        const long n = net::readSome(fd, buf, sizeof buf, cancel);
        if (n <= 0)
            return false;
        out.rest.append(buf, size_t(n));
    }
    out.body = out.rest.substr(0, want);
    out.rest.erase(0, want);
    return true;
}

std::string httpResponse(int status, const std::string &body, const std::string &contentType)
{
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    if (!body.empty())
        r += "Content-Type: " + contentType + "\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    r += body;
    return r;
}

} // namespace engine
