/*
 * Offers a fixed table of intervals, picks the finest one that cuts a range into few enough
 * pieces, and names an interval by its width.
 */
#include "window/graph_intervals.h"

namespace {

// Keep ascending: intervalToFit returns the first entry that fits, so an entry out of order could
// hide a finer one.
constexpr GraphInterval kGraphIntervals[] = {
    {1, "1 ms"},          {2, "2 ms"},          {5, "5 ms"},          {10, "10 ms"},       {20, "20 ms"},
    {50, "50 ms"},        {100, "100 ms"},      {200, "200 ms"},      {500, "500 ms"},     {1000, "1 s"},
    {2000, "2 s"},        {5000, "5 s"},        {10000, "10 s"},      {20000, "20 s"},     {30000, "30 s"},
    {60000, "1 min"},     {120000, "2 min"},    {300000, "5 min"},    {600000, "10 min"},  {1200000, "20 min"},
    {1800000, "30 min"},  {3600000, "1 h"},
};

}  // namespace

std::span<const GraphInterval> graphIntervals() { return kGraphIntervals; }

// 60000 ms in at most 200 intervals gives 500 ms, as 200 ms would need 300.
GraphInterval intervalToFit(double rangeMs, double maxIntervals) {
    for (const GraphInterval& interval : kGraphIntervals)
        if (rangeMs / double(interval.ms) <= maxIntervals) return interval;
    return kGraphIntervals[std::size(kGraphIntervals) - 1];
}

QString intervalName(int64_t ms) {
    for (const GraphInterval& interval : kGraphIntervals)
        if (interval.ms == ms) return QString::fromLatin1(interval.name);
    return QStringLiteral("%1 ms").arg(ms);
}
