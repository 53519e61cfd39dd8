#include "faults.h"

namespace engine {

Faults Faults::from(const Json &o)
{
    Faults f;
    auto integer = [&o](const char *key, int fallback) { return int(o[key].toInt(fallback)); };
    f.start = o["start"].stringOr("");
    f.readyDelayMs = integer("ready_delay_ms", f.readyDelayMs);
    f.stuckStarting = o["stuck_starting"].toBool(false);
    f.failAfterMs = integer("fail_after_ms", -1);
    f.failText = o["fail_text"].stringOr(f.failText);
    f.stoppedAfterMs = integer("stopped_after_ms", -1);
    f.hasStatusValue = o["status_value"].isNumber();
    f.statusValue = integer("status_value", 0);
    f.statusFillFull = o["status_fill_full"].toBool(false);
    f.selectorStatus = integer("selector_status", 0);
    f.selectorCount = integer("selector_count", -1);
    f.selectorDelayMs = integer("selector_delay_ms", 0);
    f.selectorReset = o["selector_reset"].toBool(false);
    f.stop = o["stop"].stringOr("");
    f.stopCount = integer("stop_count", -1);
    f.stoppingPolls = integer("stopping_polls", 0);
    f.checkRuleFiles = o["check_rule_files"].toBool(true);
    return f;
}

} // namespace engine
