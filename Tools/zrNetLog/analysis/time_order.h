#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

// The time stamps of one stream as a clock that does not wrap: each stamp
// lower than the one before it starts a new round of 2^32 units (the capture
// clock counts 100 ns in 32 bits and wraps every 429.4967296 s). Every stream
// starts in the clock's first round.
class UnwrappedClock {
public:
    uint64_t unwrap(uint32_t timeStamp);

private:
    uint64_t rounds_ = 0;
    uint32_t last_ = 0;
};

// One timeline of several streams of messages, each in its own order: the
// message with the earliest unwrapped stamp comes first, and equal stamps
// come in the order of the streams. The window's timeline and zrNetLogDump's
// --time-order both merge with it, so that they show the same order.
//
// Each stream offers its next message's stamp, or says that it has ended; the
// merge can name the next message only once every stream has done one or the
// other.
class TimelineMerge {
public:
    explicit TimelineMerge(std::size_t streams);

    // The stream's next message has this stamp, as the log holds it. A stream
    // offers one message at a time: again only after next() has taken it.
    void offer(std::size_t stream, uint32_t timeStamp);
    // The stream has no further message.
    void end(std::size_t stream);
    // Whether the stream has neither a message offered nor ended.
    bool isWaitingFor(std::size_t stream) const { return state_[stream] == State::Waiting; }

    // Takes the message that comes next and names its stream; nothing while
    // a stream is still to offer or end, or when every stream has ended.
    std::optional<std::size_t> next();

private:
    enum class State { Waiting, Offered, Ended };
    using Pending = std::pair<uint64_t, std::size_t>;   // unwrapped stamp, stream

    std::vector<UnwrappedClock> clocks_;
    std::vector<State> state_;
    std::size_t waiting_ = 0;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> offered_;
};
