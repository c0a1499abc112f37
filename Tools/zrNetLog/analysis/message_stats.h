#pragma once

#include "analysis/message_outcome.h"
#include "analysis/message_stream.h"
#include "analysis/transactions.h"

#include "capture/net_log_header.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>

// Counts per protocol and direction: each message name (as the top line shows
// it) with its count, payload bytes and first and last time stamp, and the
// messages that were invalid, over their budget or incomplete.
class MessageStats {
public:
    // Lists a protocol and direction even when none of its messages is counted.
    void addSection(int protocolIndex, int direction);
    // requestOutcome: for a request (a client-to-server message with a Trans
    // ID) whose pairing is known, the time to its first reply, or nothing in
    // it when unanswered; nothing for any other message.
    void add(const DecodedMessage& message, std::optional<std::optional<int64_t>> requestOutcome = std::nullopt);

    // A table per protocol and direction, in protocol order, names sorted.
    QByteArray text() const;
    // The same as one JSON array of sections.
    QByteArray json() const;

    struct NameCounts {
        uint64_t count = 0;
        uint64_t payloadBytes = 0;
        uint32_t firstStamp = 0;   // of the first such message counted
        uint32_t lastStamp = 0;    // of the last
        // Of the messages of the name that are requests.
        ResponseTimes responses;
    };
    struct Section {
        bool listed = false;
        QHash<QString, NameCounts> names;
        uint64_t count = 0;
        uint64_t payloadBytes = 0;
        uint64_t invalid = 0;
        uint64_t overBudget = 0;
        uint64_t incomplete = 0;
    };
    const Section& section(int protocolIndex, int direction) const;

private:
    std::array<Section, kProtocolCount * kDirectionCount> sections_;
};
