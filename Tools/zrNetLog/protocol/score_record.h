#pragma once

#include "protocol/display_nodes.h"

#include "protocol/chunk_queue.h"


// The field kind of one score record: reads the score id and appends the
// node "Score %1" (the text) under the parent, then the score's owner, created
// time, game type, value and game name under that node. A game type outside
// the table is shown by number, in red.
void fieldScore(ChunkQueue& queue, DisplayNode* parent, const char* text);
