#pragma once

#include "protocol/display_nodes.h"

#include "protocol/chunk_queue.h"


// The header that every message class starts with: sender, receivers, time
// stamp and broadcast flags, shown under the given node.
void decodeMessageHeader(DisplayNode* node, ChunkQueue& queue);

// Field kind: a node with the field's text ("<zrMessage>") holding the header.
void fieldMessageHeader(ChunkQueue& queue, DisplayNode* parent, const char* heading);
