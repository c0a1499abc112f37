#pragma once

#include "protocol/display_nodes.h"

#include "protocol/chunk_queue.h"

#include <QString>

// The message decoder of the GateKeeper protocol (protocol index 0).
bool decodeGateKeeper(DisplayTree* tree, const QString& timeText, int direction, ChunkQueue& queue);
