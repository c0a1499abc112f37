#pragma once

#include "protocol/chunk_queue.h"

#include <QTreeWidgetItem>

// The header that every message class starts with: sender, receivers, time
// stamp and broadcast flags, shown under the given node.
void decodeMessageHeader(QTreeWidgetItem* node, ChunkQueue& queue);

// Field kind: a node with the field's text ("<zrMessage>") holding the header.
void fieldMessageHeader(ChunkQueue& queue, QTreeWidgetItem* parent, const char* heading);
