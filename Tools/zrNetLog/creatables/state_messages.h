#pragma once

#include "protocol/display_nodes.h"

// The state messages: SDL state blobs, shown as a fixed-pitch hex dump, and
// test-and-set messages with their shared state decoded variable by variable.

#include "protocol/chunk_queue.h"

#include <QByteArray>
#include <QString>

// The dump of a blob: lines of sixteen bytes as upper-case hex pairs, one blank
// between pairs and two after the eighth; every line but the last ends in a
// line feed, and each pair of the last line is followed by its blank(s).
QString blobDumpText(const QByteArray& bytes);

void decodeNetMsgSDLState(DisplayNode* node, ChunkQueue& queue);      // also the broadcast form
void decodeNetMsgTestAndSet(DisplayNode* node, ChunkQueue& queue);
