#pragma once

#include "protocol/display_nodes.h"

#include "protocol/chunk_queue.h"

#include <QString>

#include <cstdint>

// Reads a capability set (uint32 word count W, then W words; bit b of word w
// is capability 32 * w + b) and appends one node per set bit under the parent,
// in ascending order, with the capability's name.
void decodeCapabilitySet(DisplayNode* parent, ChunkQueue& queue);

// The field kind of Auth2Cli_ServerCaps: a uint32 that means nothing to the
// viewer, then the capability set under the parent. It shows no text of its own.
void fieldCapabilities(ChunkQueue& queue, DisplayNode* parent, const char* text);

// "kCapsScoreLeaderBoards" ..., or "<Unknown cap %1>" past the table.
QString capabilityName(uint64_t capability);
