#pragma once

// Avatar brains and tasks.

#include "protocol/chunk_queue.h"

#include <QTreeWidgetItem>

// The fields common to all brains, shown under the given node (a
// "<zrArmatureBrain>" heading).
void decodeArmatureBrain(QTreeWidgetItem* node, ChunkQueue& queue);

void decodeAvBrainHuman(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeAvBrainGeneric(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeAnimStage(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeAvAnimTask(QTreeWidgetItem* node, ChunkQueue& queue);
// Class 0x488, which the class-name table does not name: an animation and a marker.
void decodeAnimMarkerTask(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeAvTaskBrain(QTreeWidgetItem* node, ChunkQueue& queue);
