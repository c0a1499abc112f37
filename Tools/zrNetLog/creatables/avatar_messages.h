#pragma once

#include "protocol/display_nodes.h"

// Messages that drive avatars: tasks, input state, generic-brain commands and
// the loading of avatar clones.

#include "protocol/chunk_queue.h"


void decodeAvTaskMsg(DisplayNode* node, ChunkQueue& queue);
void decodeAvatarInputStateMsg(DisplayNode* node, ChunkQueue& queue);
void decodeAvBrainGenericMsg(DisplayNode* node, ChunkQueue& queue);
void decodeLoadAvatarMsg(DisplayNode* node, ChunkQueue& queue);
