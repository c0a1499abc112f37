#pragma once

#include "protocol/display_nodes.h"

#include "protocol/chunk_queue.h"


// Reads one event of a notification (a uint32 event type and the fields of
// that type) and shows it under the event node. An event type without a
// layout is shown, marks the message, and nothing of it beyond the type is read.
void decodeNotifyEvent(DisplayNode* eventNode, ChunkQueue& queue);
