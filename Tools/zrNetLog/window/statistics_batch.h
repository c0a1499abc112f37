#pragma once

#include "window/message_entry.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

class TrafficModel;

// What the statistics need of one message, taken from its tree decoded again.
struct MessageFacts {
    enum Flag : uint8_t {
        kInvalid = 1,
        kOverBudget = 2,
        kIncomplete = 4,
        // A client-to-server message with a Trans ID right below its top line,
        kRequest = 8,
        // and once its pairing is settled, one of these:
        kAnswered = 16,
        kUnanswered = 32,
    };
    uint64_t payloadBytes = 0;
    int64_t replyMs = 0;        // to the first reply, when answered
    uint32_t timeStamp = 0;     // of the record its first byte came from
    uint32_t storeId = 0;
    uint16_t nameIndex = 0;     // into the batch's names
    uint8_t line = 0;           // the queue index of its protocol and direction
    uint8_t flags = 0;
    bool has(Flag flag) const { return (flags & flag) != 0; }
};

// The facts of consecutive messages of the model, from first on.
struct StatisticsBatch {
    uint64_t first = 0;
    std::vector<MessageFacts> facts;
    std::vector<QString> names;   // as the top lines show them
};

// Decodes the messages again (any thread) and gathers their facts; stops
// early, with fewer facts, when cancelled is set.
StatisticsBatch computeStatisticsBatch(const TrafficModel& model, uint64_t first,
                                       const std::vector<MessageEntry>& entries, const std::atomic<bool>& cancelled);
