#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// One HTTP/1.1 request as the control interface and the mixed inbound read it.
struct HttpRequest
{
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Bytes read past the head (and the body, when it was read).
    std::string rest;

    // Case-insensitive header lookup; "" when absent.
    std::string header(const std::string &name) const;

    // Reads the head (at most 64 KiB) after `prefix`, and with `readBody` a Content-Length body.
    static bool read(int fd, std::string prefix, bool readBody, const std::atomic<bool> &cancel, HttpRequest &out);
};

std::string httpResponse(int status, const std::string &body, const std::string &contentType = "application/json");

} // namespace engine
