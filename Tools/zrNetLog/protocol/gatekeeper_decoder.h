#pragma once

#include "protocol/chunk_queue.h"

#include <QString>
#include <QTreeWidget>

// The message decoder of the GateKeeper protocol (protocol index 0).
bool decodeGateKeeper(QTreeWidget* tree, const QString& timeText, int direction, ChunkQueue& queue);
