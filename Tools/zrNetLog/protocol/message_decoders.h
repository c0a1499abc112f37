#pragma once

#include "protocol/chunk_queue.h"

#include <QString>
#include <QTreeWidget>

// The shape of every protocol's message decoder: reads one message from the
// queue, appends one top node for it, and returns whether its identifier was
// recognised (on false the caller clears the queue).
using MessageDecoder = bool (*)(QTreeWidget* tree, const QString& timeText, int direction, ChunkQueue& queue);

// The decoder of a protocol index (0 GateKeeper, 1 Auth, 2 Game); nullptr
// while a protocol has no decoder.
MessageDecoder messageDecoderFor(int protocolIndex);
