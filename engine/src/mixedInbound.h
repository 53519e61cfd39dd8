#pragma once

#include <string>

namespace engine {
class Engine;
// Serves one accepted connection of a mixed inbound: SOCKS5 when the first byte is 5,
// HTTP otherwise. Every destination is reached directly. Does not close `fd`.
void serveMixed(Engine &engine, int fd, const std::string &inboundTag);
} // namespace engine
