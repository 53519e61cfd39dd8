#pragma once

#include "json.h"

#include <string>

namespace engine {

// Development knobs that steer the engine into the edge cases the client must survive.
struct Faults
{
    std::string start;            // "error:<text>" or "null"
    int readyDelayMs = 0;         // 0: running once start returns, as a release engine library is
    bool stuckStarting = false;
    int failAfterMs = -1;
    std::string failText = "sing-box failed";
    int stoppedAfterMs = -1;
    bool hasStatusValue = false;
    int statusValue = 0;
    bool statusFillFull = false;
    int selectorStatus = 0;       // 0: answer normally
    int selectorCount = -1;       // how many selector requests get the fault; -1: all
    int selectorDelayMs = 0;
    bool selectorReset = false;
    std::string stop;             // "error:<text>" or "null"
    int stopCount = -1;           // how many stop calls fail; -1: all
    int stoppingPolls = 0;
    bool checkRuleFiles = true;

    // Reads the object; unknown members are ignored, wrong types keep the defaults.
    static Faults from(const Json &object);
};

} // namespace engine
