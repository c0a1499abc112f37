#pragma once

#include <QString>

#include <cstdint>
#include <span>

// The intervals the I/O graph counts messages in: 1, 2, 5, 10 ... ms, then
// seconds and minutes in the steps a clock reads well, up to an hour.
struct GraphInterval {
    int64_t ms;
    const char* name;   // "50 ms", "2 s", "1 h"
};
std::span<const GraphInterval> graphIntervals();

// The finest interval that cuts a time range (in ms) into at most maxIntervals;
// the coarsest there is when none does.
GraphInterval intervalToFit(double rangeMs, double maxIntervals);

// The name of an interval of the table ("50 ms"); the count of ms otherwise.
QString intervalName(int64_t ms);

// The capture clock's units (100 ns) in a millisecond.
inline constexpr int64_t kStampUnitsPerMs = 10000;
