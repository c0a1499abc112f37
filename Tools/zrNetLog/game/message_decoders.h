#pragma once

#include "protocol/chunk_queue.h"
#include "protocol/display_nodes.h"

#include <QString>

// The shape of every protocol's message decoder: reads one message from the
// queue, appends one top node for it, and returns whether its identifier was
// recognised (on false the caller clears the queue).
using MessageDecoder = bool (*)(DisplayTree* tree, const QString& timeText, int direction, ChunkQueue& queue);

// The decoder of a protocol index (0 GateKeeper, 1 Auth, 2 Game); throws
// std::out_of_range for any other index.
MessageDecoder messageDecoderFor(int protocolIndex);

// How the decoding of one message ended for its queue.
enum class QueueAfterMessage {
    GoesOn,
    // The identifier was not recognised or an error ended the message: the
    // read position can no longer be trusted, and the caller clears the queue.
    MustBeCleared,
};

// Decodes the queue's next message with the protocol's decoder, as the drain
// does: its top node (time text of the front chunk) and fields are appended
// to the tree. A DecodeError that ends the message is shown as a red line
// under its top node (an "Incomplete message" top node when the decoder made
// none but read something) and written to the debug channel after "[addNodes]".
// The queue must hold a chunk.
QueueAfterMessage decodeNextMessage(MessageDecoder decode, DisplayTree& tree, int direction, ChunkQueue& queue);
// The same, for a caller that has made the front chunk's time text already.
QueueAfterMessage decodeNextMessage(MessageDecoder decode, DisplayTree& tree, int direction, ChunkQueue& queue,
                                    const QString& timeText);
