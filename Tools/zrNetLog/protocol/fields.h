#pragma once

#include "protocol/display_nodes.h"

#include "protocol/message_table.h"

// Field kinds of the wire types, each showing its value's default text in
// place of %1 in the field's text.
void fieldUInt8(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldBool(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldUInt16(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldUInt32(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldInt32(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldUInt64(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldFloat(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldDouble(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldNetString(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldSafeString(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldWideSafeString(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldUuid(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldDigest20(ChunkQueue& queue, DisplayNode* parent, const char* text);
void fieldResultCode(ChunkQueue& queue, DisplayNode* parent, const char* text);
// A uint32 as 8 lower-case hexadecimal digits ("Account Flags: 0x%1").
void fieldHex8(ChunkQueue& queue, DisplayNode* parent, const char* text);
// An IPv4 address, its four bytes in wire order in %1 to %4 ("%1.%2.%3.%4").
void fieldAddress(ChunkQueue& queue, DisplayNode* parent, const char* text);

// A uint32 payload size, then that many bytes: nothing is shown for size 0;
// otherwise the text ("Payload: %1 bytes") with the size, the bytes are
// skipped and the message's top node turns bold. A size above 64 MiB ends the
// message with "Field too large (%1 bytes)".
void fieldPingPayload(ChunkQueue& queue, DisplayNode* parent, const char* text);
