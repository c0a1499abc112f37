#pragma once

// Messages that drive avatars: tasks, input state, generic-brain commands and
// the loading of avatar clones.

#include "protocol/chunk_queue.h"

#include <QTreeWidgetItem>

void decodeAvTaskMsg(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeAvatarInputStateMsg(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeAvBrainGenericMsg(QTreeWidgetItem* node, ChunkQueue& queue);
void decodeLoadAvatarMsg(QTreeWidgetItem* node, ChunkQueue& queue);
