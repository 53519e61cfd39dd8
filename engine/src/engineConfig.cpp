/*
 * Turns configuration text into an EngineConfig, going through the sections in a fixed order and
 * stopping at the first problem with a text that names it. Outbounds are read first, because
 * selector members, the route's final tag and DNS detours are all checked against the collected
 * tags. After a failure the output may be partly filled, so it is meant for use only when the
 * result is true.
 */
#include "engineConfig.h"

#include "net.h"

#include <algorithm>
#include <sys/stat.h>

namespace engine {

namespace {
bool contains(const std::vector<std::string> &list, const std::string &value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Accepts regular files only, so a directory fails; stat follows links, so a link to a regular
// file passes.
bool fileExists(const std::string &path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

bool EngineConfig::read(const std::string &text, bool checkRuleFiles, EngineConfig &out, std::string &error)
{
    // Clears whatever the caller's object held, since the lists below are only appended to.
    out = EngineConfig();
    Json doc;
    std::string parseError;
    if (!Json::parse(text, doc, &parseError)) {
        error = "decode config: " + parseError;
        return false;
    }
    if (!doc.isObject()) {
        error = "decode config: configuration is not a JSON object";
        return false;
    }

    const Json &outbounds = doc["outbounds"];
    for (size_t i = 0; i < outbounds.items().size(); ++i) {
        const Json &o = outbounds.items()[i];
        const std::string tag = o["tag"].stringOr("");
        if (tag.empty()) {
            // Positions in error texts count from zero.
            error = "initialize outbound[" + std::to_string(i) + "]: missing tag";
            return false;
        }
        if (contains(out.outboundTags, tag)) {
            error = "initialize outbound[" + std::to_string(i) + "]: duplicate outbound tag: " + tag;
            return false;
        }
        out.outboundTags.push_back(tag);
        if (o["type"].stringOr("") == "selector") {
            Selector s;
            s.tag = tag;
            for (const Json &m : o["outbounds"].items())
                s.members.push_back(m.stringOr(""));
            s.now = o["default"].stringOr("");
            out.selectors.push_back(std::move(s));
        }
    }
    // A second pass, because a selector may name an outbound that is declared after it.
    for (Selector &s : out.selectors) {
        const std::string where = "initialize outbound/selector[" + s.tag + "]: ";
        if (s.members.empty()) {
            error = where + "missing tags";
            return false;
        }
        for (const std::string &m : s.members)
            if (!contains(out.outboundTags, m)) {
                error = where + "outbound not found: " + m;
                return false;
            }
        // Without a default the first member is chosen: members "a" and "b" give "a". From here on
        // the current choice is always a member, which the engine relies on when it builds
        // connection chains.
        if (s.now.empty())
            s.now = s.members.front();
        else if (!contains(s.members, s.now)) {
            error = where + "default outbound not found: " + s.now;
            return false;
        }
    }

    const Json &route = doc["route"];
    out.finalTag = route["final"].stringOr("");
    // A missing final tag is allowed; the engine then records connections as going through
    // "direct".
    if (!out.finalTag.empty() && !contains(out.outboundTags, out.finalTag)) {
        error = "initialize router: default outbound not found: " + out.finalTag;
        return false;
    }
    const Json &servers = doc["dns"]["servers"];
    for (size_t i = 0; i < servers.items().size(); ++i) {
        const std::string detour = servers.items()[i]["detour"].stringOr("");
        if (!detour.empty() && !contains(out.outboundTags, detour)) {
            error = "initialize DNS server[" + std::to_string(i) + "]: outbound detour not found: " + detour;
            return false;
        }
    }
    // Optional, so that a document can be accepted on a machine that lacks its rule files. Only
    // sets of type "local" are looked up on disk.
    if (checkRuleFiles) {
        const Json &ruleSets = route["rule_set"];
        for (size_t i = 0; i < ruleSets.items().size(); ++i) {
            const Json &r = ruleSets.items()[i];
            if (r["type"].stringOr("") != "local")
                continue;
            const std::string path = r["path"].stringOr("");
            if (!fileExists(path)) {
                error = "initialize rule-set[" + std::to_string(i) + "]: open " + path + ": no such file or directory";
                return false;
            }
        }
    }

    const Json &inbounds = doc["inbounds"];
    for (size_t i = 0; i < inbounds.items().size(); ++i) {
        const Json &in = inbounds.items()[i];
        const std::string type = in["type"].stringOr("");
        // Not an error: the flag lets start log a warning and the report mention it.
        if (type == "tun") {
            out.tunIgnored = true;
            continue;
        }
        if (type != "mixed") {
            error = "initialize inbound[" + std::to_string(i) + "]: unknown inbound type: " + type;
            return false;
        }
        MixedInbound m;
        m.tag = in["tag"].stringOr("mixed");
        m.listen = in["listen"].stringOr("127.0.0.1");
        // A missing port becomes -1 and is refused by the range check, while 0 passes.
        const long long port = in["listen_port"].toInt(-1);
        if (port < 0 || port > 65535) {
            error = "initialize inbound/mixed[" + m.tag + "]: invalid listen_port";
            return false;
        }
        m.port = int(port);
        out.mixed.push_back(std::move(m));
    }

    const Json &clash = doc["experimental"]["clash_api"];
    out.controller = clash["external_controller"].stringOr("");
    out.secret = clash["secret"].stringOr("");
    net::HostPort hp;
    // The split serves only as a check here; the text is stored as it is and start splits it again
    // when binding.
    if (!out.controller.empty() && !net::splitHostPort(out.controller, hp)) {
        error = "initialize clash-api: invalid external_controller: " + out.controller;
        return false;
    }
    return true;
}

} // namespace engine
