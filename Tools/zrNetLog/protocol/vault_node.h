#pragma once

#include "protocol/display_nodes.h"

#include "protocol/chunk_queue.h"

#include <QString>

#include <cstdint>

// Reads one vault node (size, 64-bit field mask, the fields of the set bits 0
// to 31 in ascending order) and appends its present fields under the group.
// A size below 8 ends the node after the size. Mask bits 32 to 63 name no
// field: they are reported once on the debug channel and otherwise ignored.
void decodeVaultNode(DisplayNode* group, ChunkQueue& queue);

// The field kind of a whole vault node: appends the group with the text
// ("Node", "Template Node") and decodes the node into it.
void fieldVaultNode(ChunkQueue& queue, DisplayNode* parent, const char* text);

// The name of a vault node type, or the number for a type outside the table.
QString vaultNodeTypeText(uint32_t nodeType);
