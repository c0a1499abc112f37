#include "protocol/message_table.h"

#include "protocol/display_nodes.h"
#include "protocol/message_budget.h"
#include "protocol/payload_readers.h"

#include <algorithm>

void addFields(ChunkQueue& queue, DisplayNode* parent, std::span<const FieldSpec> fields) {
    for (const FieldSpec& field : fields) field.read(queue, parent, field.text);
}

const MessageSpec* findMessage(const ProtocolSpec& protocol, int direction, uint32_t identifier) {
    const std::span<const MessageSpec> messages = direction == 0 ? protocol.clientToServer : protocol.serverToClient;
    const auto found = std::find_if(messages.begin(), messages.end(),
                                    [identifier](const MessageSpec& message) { return message.id == identifier; });
    return found == messages.end() ? nullptr : &*found;
}

bool decodeTableMessage(const ProtocolSpec& protocol, DisplayTree* tree, const QString& timeText, int direction,
                        ChunkQueue& queue) {
    const uint16_t identifier = readUInt16(queue);
    const MessageSpec* message = findMessage(protocol, direction, identifier);
    if (message == nullptr) return rejectInvalidMessage(tree, timeText, direction, protocol.name, identifier);
    DisplayNode* top = addTopNode(tree, timeText, direction, QString::fromLatin1(message->name), protocol.colour);
    try {
        addFields(queue, top, message->fields);
    } catch (const MessageOverBudget& error) {
        // The bytes are sound, only too costly to show. The message has no
        // length of its own, but the client writes one record per message, so
        // passing over the rest of the record keeps the next message in step.
        reportMessageError(top, error.what());
        queue.skipRestOfChunk();
    }
    return true;
}
