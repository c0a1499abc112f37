/*
 * Runs a protocol's decoder over the message at the front of a queue and turns the outcome into a
 * verdict on that queue. Only a decoder that returns true lets the queue go on; false or a
 * DecodeError asks the caller to clear it, as nothing is cleared here. An error is also shown in
 * the tree and on the debug channel, unless it came before a byte was taken or a top node made.
 */
#include "game/message_decoders.h"

#include "diagnostics/debug_channel.h"
#include "game/game_decoder.h"
#include "protocol/auth_decoder.h"
#include "protocol/decode_error.h"
#include "protocol/gatekeeper_decoder.h"
#include "protocol/payload_readers.h"

#include <stdexcept>
#include <string>

MessageDecoder messageDecoderFor(int protocolIndex) {
    static constexpr MessageDecoder kDecoders[] = {decodeGateKeeper, decodeAuth, decodeGame};
    if (protocolIndex < 0 || protocolIndex >= int(std::size(kDecoders)))
        throw std::out_of_range("no decoder for protocol index " + std::to_string(protocolIndex));
    return kDecoders[protocolIndex];
}

QueueAfterMessage decodeNextMessage(MessageDecoder decode, DisplayTree& tree, int direction, ChunkQueue& queue) {
    return decodeNextMessage(decode, tree, direction, queue, timeText(queue.frontTime()));
}

QueueAfterMessage decodeNextMessage(MessageDecoder decode, DisplayTree& tree, int direction, ChunkQueue& queue,
                                    const QString& time) {
    const uint64_t consumedBefore = queue.consumed();
    const uint64_t topsBefore = tree.topsAppended();
    MessageDebugLines debugLines;
    try {
        const bool recognised = decode(&tree, time, direction, queue);
        debugLines.finish();
        return recognised ? QueueAfterMessage::GoesOn : QueueAfterMessage::MustBeCleared;
    } catch (const DecodeError& error) {
        // The error that ends the message is written whatever was held back.
        debugLines.finish();
        // The counter tells whether this call appended a top node; lastTop() alone could be the
        // previous message's, which would then get the error.
        DisplayNode* top = tree.topsAppended() > topsBefore ? tree.lastTop() : nullptr;
        if (top == nullptr && queue.consumed() == consumedBefore) return QueueAfterMessage::MustBeCleared;
        if (top == nullptr) top = addTopNode(&tree, time, direction, QStringLiteral("Incomplete message"), kErrorColour);
        reportMessageError(top, error.what());
        return QueueAfterMessage::MustBeCleared;
    }
}
