#pragma once

#include "analysis/message_outcome.h"
#include "analysis/message_stream.h"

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
    void add(const DecodedMessage& message);

    // A table per protocol and direction, in protocol order, names sorted.
    QByteArray text() const;
    // The same as one JSON array of sections.
    QByteArray json() const;

    struct NameCounts {
        uint64_t count = 0;
        uint64_t payloadBytes = 0;
        uint32_t firstStamp = 0;   // of the first such message counted
        uint32_t lastStamp = 0;    // of the last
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
