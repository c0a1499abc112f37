#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The I/O graph's counts: for each line (a protocol and direction), the
// messages and payload bytes in consecutive bins of a base width, from the
// capture clock's zero on. The base width grows (1 ms, 10 ms, 100 ms, 1 s,
// 10 s, 1 min, 1 h, then tenfold) as the time covered grows, so that a line
// never holds more than kMaxBins bins: a day of capture costs as little as a
// minute. Intervals that are a multiple of the base width are summed from the
// bins; finer ones need the messages themselves (TimelineIndex).
class IoBins {
public:
    static constexpr int kLines = 6;
    static constexpr std::size_t kMaxBins = std::size_t(1) << 19;

    enum class Measure { Messages, Bytes };

    void clear();
    // A message of the line at an unwrapped stamp (units of 100 ns).
    void add(int line, uint64_t unwrappedStamp, uint64_t payloadBytes);

    int64_t baseMs() const { return baseMs_; }
    // Whether intervals of this width can be summed from the bins.
    bool serves(int64_t intervalMs) const { return intervalMs >= baseMs_ && intervalMs % baseMs_ == 0; }
    bool hasLine(int line) const { return !lines_[std::size_t(line)].counts.empty(); }

    // The totals of count intervals of intervalMs from interval firstInterval
    // on (interval i covers [i, i + 1) times intervalMs from the clock's
    // zero), into out; serves(intervalMs) must hold.
    void sum(int line, int64_t intervalMs, int64_t firstInterval, std::size_t count, Measure measure,
             std::vector<double>& out) const;

    // Memory the bins hold.
    uint64_t heldBytes() const;

private:
    struct Line {
        std::vector<uint32_t> counts;
        std::vector<uint64_t> bytes;
    };
    void widen();

    int64_t baseMs_ = 1;
    std::array<Line, kLines> lines_;
};
