#include "engineLog.h"

#include <cstdio>

namespace engine {
void logLine(const char *level, const std::string &text)
{
    std::fprintf(stdout, "%s [dev-engine] %s\n", level, text.c_str());
    std::fflush(stdout);
}
} // namespace engine
