#pragma once

#include "protocol/display_nodes.h"

#include "protocol/chunk_queue.h"

#include <QString>

// The message decoder of the Game protocol (protocol index 2): pings, age
// joins and propagated buffers, whose object is decoded as a creatable. An
// error that ends the decoding of a propagated buffer's object is shown under
// the message and the rest of the buffer is skipped by its declared length, so
// the message still counts as recognised and the next one decodes in step.
bool decodeGame(DisplayTree* tree, const QString& timeText, int direction, ChunkQueue& queue);
