#pragma once

#include "protocol/display_nodes.h"
#include "protocol/message_table.h"
#include "protocol/payload_readers.h"

#include <cstdint>

// Wire types and field kinds that only the Auth protocol uses.

// The largest byte count of a sized wide string that is read; a larger count
// raises DecodeError "Field too large (<count> bytes)" before anything is
// allocated, since a garbled count would otherwise reserve gigabytes.
inline constexpr uint32_t kLargestSizedWideStringBytes = 64u * 1024u * 1024u;

// A uint32 byte count B, then floor(B / 2) UTF-16LE units of which the last is
// a terminator and is not part of the text; an odd B leaves its last byte unread.
QString readSizedWideString(ChunkQueue& queue);

// Exactly 2 * units bytes; the last unit counts as zero, the text ends at the
// first zero unit.
QString readFixedWideString(ChunkQueue& queue, int units);

// Field kinds. Each reads its value, then appends one node under the parent
// with its text (%1... standing for the value).
void fieldEncryptionKey(ChunkQueue& queue, DisplayNode* parent, const char* text); // %1..%4: 8 hex digits each
void fieldSizedWideString(ChunkQueue& queue, DisplayNode* parent, const char* text);
// A blob: uint32 byte count (%1), then that many bytes, skipped; a count above
// 64 MiB ends the message with "Field too large (%1 bytes)".
void fieldBlob(ChunkQueue& queue, DisplayNode* parent, const char* text);
// A vault reference: parent, child, owner (%1..%3) and a seen byte (%4 "SEEN" or empty).
void fieldVaultRef(ChunkQueue& queue, DisplayNode* parent, const char* text);
// An age entry: its instance uuid (%1) titles a node that holds the entry's fields.
void fieldAgeEntry(ChunkQueue& queue, DisplayNode* parent, const char* text);

template <int units>
void fieldFixedWideString(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    addNode(parent, fillText(text, readFixedWideString(queue, units)));
}

// A list: a uint32 count K (not shown), then skippedWords further uint32s that
// mean nothing to the viewer, then the group node with the list's text, always
// appended, then K elements, each read and shown by the element's field kind
// under the group.
template <const FieldSpec& element, int skippedWords = 0>
void fieldList(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    const uint32_t count = readUInt32(queue);
    for (int i = 0; i < skippedWords; ++i) readUInt32(queue);
    DisplayNode* group = addNode(parent, QString::fromLatin1(text));
    for (uint32_t i = 0; i < count; ++i) element.read(queue, group, element.text);
}
