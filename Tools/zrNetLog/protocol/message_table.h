#pragma once

#include "protocol/display_nodes.h"

#include "protocol/chunk_queue.h"

#include <QString>

#include <cstdint>
#include <span>

// A field kind reads its value from the queue and shows it under the parent
// node with the field's text (%1 standing for the value), after the value has
// been read, so that every byte is consumed in wire order.
using FieldReader = void (*)(ChunkQueue& queue, DisplayNode* parent, const char* text);

struct FieldSpec {
    const char* text;     // "Trans ID: %1"
    FieldReader read;
};

struct MessageSpec {
    uint32_t id;
    const char* name;     // "Cli2GateKeeper_PingRequest"
    std::span<const FieldSpec> fields;
};

struct ProtocolSpec {
    const char* name;                          // "GateKeeper", used in invalid-message texts
    NodeColour colour;                    // of the top nodes
    std::span<const MessageSpec> clientToServer;
    std::span<const MessageSpec> serverToClient;
};

// Reads each field in order and shows it under the parent.
void addFields(ChunkQueue& queue, DisplayNode* parent, std::span<const FieldSpec> fields);

// The message lookup of a protocol for one direction (any nonzero direction is
// server to client); nullptr for an identifier that the direction lacks.
const MessageSpec* findMessage(const ProtocolSpec& protocol, int direction, uint32_t identifier);

// A message decoder for a protocol whose messages are all field lists: reads
// the uint16 identifier, appends the top node and the fields, and returns
// true; an unknown identifier is rejected as an invalid message (false). A
// message over its budget is shown up to there with the budget's error, and
// the rest of its record is passed over; it still counts as recognised.
bool decodeTableMessage(const ProtocolSpec& protocol, DisplayTree* tree, const QString& timeText, int direction,
                        ChunkQueue& queue);
