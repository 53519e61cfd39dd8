// The C exports. Compile definitions leave single exports out so the client's loader can
// be tested against libraries that lack them.
#include "singboxExports.h"

#include "engine.h"

#include <cstdlib>
#include <cstring>

namespace {
char *duplicate(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

[[maybe_unused]] char *toC(const engine::Engine::Reply &reply)
{
    return reply.null ? nullptr : duplicate(reply.text);
}
} // namespace

extern "C" {

#ifndef QUMO_ENGINE_NO_START
char *singbox_start_config(const char *config_json)
{
    return toC(engine::Engine::instance().start(config_json));
}
#endif

#ifndef QUMO_ENGINE_NO_STOP
char *stop(void)
{
    return toC(engine::Engine::instance().stop());
}
#endif

#ifndef QUMO_ENGINE_NO_STATUS
int singbox_status(char *buf, int size)
{
    return engine::Engine::instance().status(buf, size);
}
#endif

#ifndef QUMO_ENGINE_NO_FREE
void singbox_free_string(char *s)
{
    std::free(s);
}
#endif

char *singbox_dev_report(void)
{
    return duplicate(engine::Engine::instance().report());
}

int singbox_dev_configure(const char *json)
{
    return engine::Engine::instance().configure(json) ? 1 : 0;
}

} // extern "C"
