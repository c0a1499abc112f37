#pragma once

#include "creatables/substream.h"
#include "protocol/chunk_queue.h"

#include <cstdint>

// The largest full or stored length of a stream record that is read; a larger
// one raises DecodeError "Field too large (<length> bytes)" before anything is
// allocated, since a garbled length would otherwise reserve gigabytes.
inline constexpr uint32_t kLargestStreamRecordBytes = 64u * 1024u * 1024u;

inline constexpr uint8_t kStreamCompressed = 2;

// Reads a stream record (full length, compression type, stored length, stored
// bytes) and returns its content as a substream. A compressed record keeps its
// first two stored bytes (the class id) as they are and inflates the rest with
// zlib into the full length, zero-filled where inflation leaves places
// unwritten; a compressed record too short to hold the class id is taken as
// stored. Any other record is its stored bytes. The substream's size (the full
// length when inflated, else the stored length) is charged to the message's
// budget before anything is allocated (MessageOverBudget past it).
Substream readStreamRecord(ChunkQueue& queue);
