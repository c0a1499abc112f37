#pragma once

#include "analysis/time_order.h"
#include "window/segmented_list.h"

#include <QHash>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class TrafficModel;

// Where the model's messages lie on the capture clock, for the I/O graph's
// finest intervals and for its clicks: spans of consecutive messages with
// the lowest and highest unwrapped stamp among them and the clock of each
// store at the span's start, so that the stamps of a span's messages can be
// read again from their stores and unwrapped as before; and each message's
// payload bytes (2 bytes a message, larger counts aside).
class TimelineIndex {
public:
    // The clocks of the stores whose messages the span holds, as they stood
    // before its first message.
    using StoreClocks = std::vector<std::pair<uint32_t, UnwrappedClock>>;

    void clear();
    // Starts a span at the next message.
    void beginSpan(StoreClocks clocks);
    // The next message, in the model's order.
    void add(uint64_t unwrappedStamp, uint64_t payloadBytes);

    uint64_t messageCount() const { return bytes_.size(); }
    uint64_t payloadBytesOf(uint64_t message) const;
    bool empty() const { return spans_.empty(); }
    uint64_t lowestStamp() const { return lowest_; }
    uint64_t highestStamp() const { return highest_; }

    // Calls visit(message, unwrappedStamp, line, payloadBytes) for each
    // message whose stamp lies in [from, to), in the model's order; line is
    // the queue index of the message's protocol and direction.
    using Visit = std::function<void(uint64_t message, uint64_t unwrappedStamp, int line, uint64_t payloadBytes)>;
    void scan(const TrafficModel& model, uint64_t from, uint64_t to, const Visit& visit) const;

    // The message with the earliest stamp at or after the given one (the
    // first in the model's order among equal stamps); nothing when every
    // message is earlier.
    std::optional<uint64_t> firstAtOrAfter(const TrafficModel& model, uint64_t unwrappedStamp) const;

    uint64_t heldBytes() const;

private:
    struct Span {
        uint64_t first = 0;
        uint64_t count = 0;
        uint64_t lowest = UINT64_MAX;
        uint64_t highest = 0;
        StoreClocks clocks;
    };
    // Calls visit for every message of the span with its unwrapped stamp.
    void walk(const TrafficModel& model, const Span& span, const Visit& visit) const;

    std::vector<Span> spans_;
    static constexpr uint16_t kLargeBytes = 0xffff;
    SegmentedList<uint16_t> bytes_;
    QHash<uint64_t, uint64_t> largeBytes_;
    uint64_t lowest_ = UINT64_MAX;
    uint64_t highest_ = 0;
};
