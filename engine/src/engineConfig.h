#pragma once

#include "json.h"

#include <string>
#include <vector>

namespace engine {

struct MixedInbound
{
    std::string tag;
    std::string listen;
    int port = 0;
};

struct Selector
{
    std::string tag;
    std::vector<std::string> members;
    std::string now;
};

// What the engine takes from a configuration document.
struct EngineConfig
{
    std::vector<MixedInbound> mixed;
    bool tunIgnored = false;
    std::string controller; // "host:port"; empty: no control interface
    std::string secret;
    std::vector<std::string> outboundTags;
    std::vector<Selector> selectors;
    std::string finalTag;

    // Reads and validates a document the way a real engine would, limited to what the
    // client's configuration builder guarantees. False with an engine-style error text.
    static bool read(const std::string &text, bool checkRuleFiles, EngineConfig &out, std::string &error);
};

} // namespace engine
