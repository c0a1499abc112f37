#pragma once

#include "protocol/display_nodes.h"

// Avatar brains and tasks.

#include "protocol/chunk_queue.h"


// The fields common to all brains, shown under the given node (a
// "<zrArmatureBrain>" heading).
void decodeArmatureBrain(DisplayNode* node, ChunkQueue& queue);

void decodeAvBrainHuman(DisplayNode* node, ChunkQueue& queue);
void decodeAvBrainGeneric(DisplayNode* node, ChunkQueue& queue);
void decodeAnimStage(DisplayNode* node, ChunkQueue& queue);
void decodeAvAnimTask(DisplayNode* node, ChunkQueue& queue);
// Class 0x488, which the class-name table does not name: an animation and a marker.
void decodeAnimMarkerTask(DisplayNode* node, ChunkQueue& queue);
void decodeAvTaskBrain(DisplayNode* node, ChunkQueue& queue);
