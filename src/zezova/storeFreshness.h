#pragma once

#include "network/networkSeams.h"

// How the store tells its held data's age: wall-clock milliseconds since the epoch through the
// network layer's clock seam.
namespace StoreFreshness {

inline qint64 now()
{
    return NetworkSeams::currentMSecsSinceEpoch();
}

// True when timestamp is set and younger than maxAgeMs.
inline bool isFresh(qint64 timestamp, qint64 maxAgeMs)
{
    return timestamp > 0 && now() - timestamp < maxAgeMs;
}

} // namespace StoreFreshness
