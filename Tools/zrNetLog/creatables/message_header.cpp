/*
 * Decodes the message header through one field table: sender, receivers, time stamp and broadcast
 * flags. Other decoders reach it through fieldMessageHeader, which adds a titled node and lets
 * decodeMessageHeader fill it.
 */
#include "creatables/message_header.h"

#include "creatables/creatable_fields.h"
#include "creatables/object_keys.h"
#include "protocol/display_nodes.h"
#include "protocol/fields.h"
#include "protocol/payload_readers.h"

namespace {

// The position is the bit number, 0 to 17; a set bit above that shows in the form (1<<18).
constexpr BitNames kBroadcastBitNames = makeBitNames({
    "kBcastByType", "kUnused", "kPropagateToChildren", "kByExactType", "kPropagateToModifiers",
    "kClearAfterBcast", "kNetPropagate", "kNetSent", "kNetUseRelevanceRegions", "kNetForce", "kNetNonLocal",
    "kLocalPropagate", "kMsgWatch", "kNetStartCascade", "kNetAllowInterAge", "kNetSendUnreliable",
    "kCCRSendToAllPlayers", "kNetCreatedRemotely",
});

// A null receiver keeps its number, as in "Receiver 0: (NULL)", and a zero count leaves the
// heading without children.
void fieldReceivers(ChunkQueue& queue, DisplayNode* parent, const char* heading) {
    DisplayNode* node = addNode(parent, QString::fromLatin1(heading));
    const uint32_t count = readUInt32(queue);
    for (uint32_t i = 0; i < count; ++i) addKeyNode(node, fillText("Receiver %1", QString::number(i)), queue);
}

constexpr FieldSpec kMessageHeaderFields[] = {
    {"Sender", fieldKey},
    {"Receivers", fieldReceivers},
    {"Timestamp: %1", fieldDouble},
    {"Bcast Flags", fieldFlags<uint32_t, kBroadcastBitNames>},
};

}  // namespace

void decodeMessageHeader(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kMessageHeaderFields); }

void fieldMessageHeader(ChunkQueue& queue, DisplayNode* parent, const char* heading) {
    decodeMessageHeader(addNode(parent, QString::fromLatin1(heading)), queue);
}
