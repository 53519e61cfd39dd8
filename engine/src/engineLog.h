#pragma once

#include <string>

namespace engine {
// The engine's log lines go to standard output only; the client captures it.
void logLine(const char *level, const std::string &text);
} // namespace engine
