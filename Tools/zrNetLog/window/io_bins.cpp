/*
 * Counts messages and payload bytes per line in bins of one shared width, and adds bins up into
 * the wider intervals a graph asks for. A message lands in the bin of its stamp; when that bin
 * would lie beyond the limit, the bins of all lines are merged into wider ones first. Merging
 * loses the finer times, so the width grows until clear() sets it back to 1 ms.
 */
#include "window/io_bins.h"

#include "window/graph_intervals.h"

#include <algorithm>

namespace {

// The base width after a given one: each divides the next, and the interval
// steps of the graph from each on are multiples of one of them.
int64_t widerBaseMs(int64_t baseMs) {
    switch (baseMs) {
    case 10000: return 60000;
    case 60000: return 3600000;
    default: return baseMs * 10;
    }
}

}  // namespace

void IoBins::clear() {
    baseMs_ = 1;
    for (Line& line : lines_) line = Line();
}

void IoBins::add(int line, uint64_t unwrappedStamp, uint64_t payloadBytes) {
    uint64_t bin = unwrappedStamp / uint64_t(kStampUnitsPerMs * baseMs_);
    // With 1 ms bins the limit of 524288 is reached after about 524 s. A stamp at 600 s falls in
    // bin 600000, so the width becomes 10 ms and the bin 60000.
    while (bin >= kMaxBins) {
        widen();
        bin = unwrappedStamp / uint64_t(kStampUnitsPerMs * baseMs_);
    }
    Line& bins = lines_[std::size_t(line)];
    if (bin >= bins.counts.size()) {
        // Grows by at least half, so that a live capture's growth costs little.
        const std::size_t size = std::min(kMaxBins, std::max(std::size_t(bin) + 1, bins.counts.size() * 3 / 2));
        bins.counts.resize(size);
        bins.bytes.resize(size);
    }
    ++bins.counts[std::size_t(bin)];
    bins.bytes[std::size_t(bin)] += payloadBytes;
}

void IoBins::widen() {
    const int64_t wider = widerBaseMs(baseMs_);
    const auto factor = std::size_t(wider / baseMs_);
    for (Line& line : lines_) {
        if (line.counts.empty()) continue;
        // Rounds up, so that a last group with fewer than factor bins is kept.
        const std::size_t size = (line.counts.size() + factor - 1) / factor;
        for (std::size_t to = 0; to < size; ++to) {
            uint32_t count = 0;
            uint64_t bytes = 0;
            for (std::size_t from = to * factor; from < std::min(line.counts.size(), (to + 1) * factor); ++from) {
                count += line.counts[from];
                bytes += line.bytes[from];
            }
            // Merging in place works because bin `to` is read before it is written, and later
            // groups start further on.
            line.counts[to] = count;
            line.bytes[to] = bytes;
        }
        line.counts.resize(size);
        line.bytes.resize(size);
        line.counts.shrink_to_fit();
        line.bytes.shrink_to_fit();
    }
    baseMs_ = wider;
}

void IoBins::sum(int line, int64_t intervalMs, int64_t firstInterval, std::size_t count, Measure measure,
                 std::vector<double>& out) const {
    out.assign(count, 0.0);
    const Line& bins = lines_[std::size_t(line)];
    // With 10 ms bins, interval 3 of 50 ms sums bins 15 to 19.
    const int64_t perInterval = intervalMs / baseMs_;
    const auto size = int64_t(bins.counts.size());
    for (std::size_t i = 0; i < count; ++i) {
        const int64_t from = (firstInterval + int64_t(i)) * perInterval;
        const int64_t to = std::min(size, from + perInterval);
        // The intervals past the last bin keep the zeros assigned above.
        if (from >= size) break;
        double total = 0;
        for (int64_t bin = std::max<int64_t>(0, from); bin < to; ++bin)
            total += measure == Measure::Messages ? double(bins.counts[std::size_t(bin)])
                                                  : double(bins.bytes[std::size_t(bin)]);
        out[i] = total;
    }
}

uint64_t IoBins::heldBytes() const {
    uint64_t bytes = 0;
    for (const Line& line : lines_)
        bytes += line.counts.capacity() * sizeof(uint32_t) + line.bytes.capacity() * sizeof(uint64_t);
    return bytes;
}
