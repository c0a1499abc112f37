#include "game/game_decoder.h"

#include "diagnostics/debug_channel.h"
#include "creatables/class_names.h"
#include "creatables/creatable_dispatch.h"
#include "protocol/decode_error.h"
#include "protocol/display_nodes.h"
#include "protocol/fields.h"
#include "protocol/payload_readers.h"

namespace {

// Moves the reader to the end of a buffer whose object could not be decoded to
// its end. A reader already beyond it cannot go back; what follows is then out
// of step, as with any object that reads more than its buffer holds.
// A rest longer than any field may be is refused like such a field: skipping
// it would take the records behind it along. The reader passes over the rest
// of the record instead (the client writes one record per message), and the
// message says why unless the error already shown does.
void skipToBufferEnd(ChunkQueue& queue, DisplayNode* topNode, uint32_t bufferBytes, uint64_t bufferEnd,
                     const std::string& shownError) {
    const uint64_t consumed = queue.consumed();
    if (consumed >= bufferEnd) return;
    if (bufferEnd - consumed > kLargestFieldBytes) {
        const std::string tooLarge = fieldTooLargeText(bufferBytes);
        if (shownError != tooLarge) reportMessageError(topNode, tooLarge);
        queue.skipRestOfChunk();
        return;
    }
    try {
        queue.skip(bufferEnd - consumed);
    } catch (const NoMoreBytes&) {
        queue.clear();   // the capture ended inside the buffer; the error already says the message is cut short
    }
}

// The type (shown as a class id), the object node titled with the type's class
// name, the buffer length and the object itself.
void fieldPropagatedBuffer(ChunkQueue& queue, DisplayNode* topNode, const char* text) {
    const uint32_t type = readUInt32(queue);
    addNode(topNode, fillText(text, hexText(type, 4)));
    DisplayNode* objectNode = addNode(topNode, classIdName(type));
    const uint32_t bufferBytes = readUInt32(queue);
    const uint64_t bufferEnd = queue.consumed() + bufferBytes;
    try {
        decodeCreatable(objectNode, queue, bufferBytes);
    } catch (const UnskippableCreatable&) {
        skipToBufferEnd(queue, topNode, bufferBytes, bufferEnd, {});   // the object is shown in red already
    } catch (const DecodeError& error) {
        reportMessageError(topNode, error.what());
        skipToBufferEnd(queue, topNode, bufferBytes, bufferEnd, error.what());
    }
}

constexpr FieldSpec kPingFields[] = {
    {"Ping Time: %1 ms", fieldUInt32},
};
constexpr FieldSpec kJoinAgeRequestFields[] = {
    {"Trans ID: %1", fieldUInt32},
    {"Age MCP: %1", fieldUInt32},
    {"Account UUID: %1", fieldUuid},
    {"Player ID: %1", fieldUInt32},
};
constexpr FieldSpec kJoinAgeReplyFields[] = {
    {"Trans ID: %1", fieldUInt32},
    {"Result: %1", fieldResultCode},
};
constexpr FieldSpec kPropagateBufferFields[] = {
    {"Type: %1", fieldPropagatedBuffer},
};

constexpr MessageSpec kCli2GameMessages[] = {
    {0, "Cli2Game_PingRequest", kPingFields},
    {1, "Cli2Game_JoinAgeRequest", kJoinAgeRequestFields},
    {2, "Cli2Game_PropagateBuffer", kPropagateBufferFields},
};
constexpr MessageSpec kGame2CliMessages[] = {
    {0, "Game2Cli_PingReply", kPingFields},
    {1, "Game2Cli_JoinAgeReply", kJoinAgeReplyFields},
    {2, "Game2Cli_PropagateBuffer", kPropagateBufferFields},
};

constexpr ProtocolSpec kGameProtocol{"Game", kGameColour, kCli2GameMessages, kGame2CliMessages};

}  // namespace

bool decodeGame(DisplayTree* tree, const QString& timeText, int direction, ChunkQueue& queue) {
    return decodeTableMessage(kGameProtocol, tree, timeText, direction, queue);
}
