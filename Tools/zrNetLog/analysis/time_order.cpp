/*
 * Merges streams by unwrapped stamp; waiting_ is the number of streams in state Waiting, so state
 * and count must change together.
 */
#include "analysis/time_order.h"

uint64_t UnwrappedClock::unwrap(uint32_t timeStamp) {
    // An equal stamp stays in its round. After 4294967295, a stamp of 5 becomes 4294967296 + 5 =
    // 4294967301.
    if (timeStamp < last_) ++rounds_;
    last_ = timeStamp;
    return rounds_ << 32 | timeStamp;
}

TimelineMerge::TimelineMerge(std::size_t streams)
    : clocks_(streams), state_(streams, State::Waiting), waiting_(streams) {}

void TimelineMerge::offer(std::size_t stream, uint32_t timeStamp) {
    if (state_[stream] != State::Waiting) return;
    state_[stream] = State::Offered;
    --waiting_;
    offered_.emplace(clocks_[stream].unwrap(timeStamp), stream);
}

void TimelineMerge::end(std::size_t stream) {
    if (state_[stream] != State::Waiting) return;
    state_[stream] = State::Ended;
    --waiting_;
}

std::optional<std::size_t> TimelineMerge::next() {
    // A stream still waiting could yet offer an earlier stamp.
    if (waiting_ > 0 || offered_.empty()) return std::nullopt;
    const std::size_t stream = offered_.top().second;
    offered_.pop();
    state_[stream] = State::Waiting;
    ++waiting_;
    return stream;
}
