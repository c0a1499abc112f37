#pragma once

#include "protocol/display_nodes.h"

// The records that name objects of the game world (location, object id, key)
// and the bit vector, each shown as display nodes. None of them is a creatable
// of its own: they carry no class id.

#include "protocol/chunk_queue.h"

#include <QString>

// A location: uint32 number and uint16 flags, one node
// "<label>: <number as 8 hex digits> (Flags: <flags as 4 hex digits>)".
void addLocationNode(DisplayNode* parent, const QString& label, ChunkQueue& queue);

// An object id under a node titled with the label: contents flags, location,
// load mask (contents bit 1), class, number, name, clone ids (contents bit 0).
void addObjectIdNode(DisplayNode* parent, const QString& label, ChunkQueue& queue);

// A presence byte, then an object id when it is not 0; otherwise one node
// "<label>: (NULL)".
void addKeyNode(DisplayNode* parent, const QString& label, ChunkQueue& queue);

// A uint32 word count and the words; a node titled with the label holding one
// child per member of the set, in ascending order.
void addBitVectorNode(DisplayNode* parent, const QString& label, ChunkQueue& queue);

// Field kinds of the records above; the field's text is the label.
void fieldLocation(ChunkQueue& queue, DisplayNode* parent, const char* label);
void fieldObjectId(ChunkQueue& queue, DisplayNode* parent, const char* label);
void fieldKey(ChunkQueue& queue, DisplayNode* parent, const char* label);
void fieldBitVector(ChunkQueue& queue, DisplayNode* parent, const char* label);
// A uint8 "has key" byte, then (when it is not 0) a key with its own presence byte.
void fieldOptionalKey(ChunkQueue& queue, DisplayNode* parent, const char* label);
