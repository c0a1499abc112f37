#include "protocol/fields.h"

#include "protocol/display_nodes.h"
#include "protocol/payload_readers.h"

namespace {

void show(DisplayNode* parent, const char* text, const QString& value) { addNode(parent, fillText(text, value)); }

}  // namespace

void fieldUInt8(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, QString::number(readUInt8(queue)));
}
void fieldBool(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, boolText(readBool(queue)));
}
void fieldUInt16(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, QString::number(readUInt16(queue)));
}
void fieldUInt32(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, QString::number(readUInt32(queue)));
}
void fieldInt32(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, QString::number(readInt32(queue)));
}
void fieldUInt64(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, QString::number(readUInt64(queue)));
}
void fieldFloat(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, realText(readFloat(queue)));
}
void fieldDouble(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, realText(readDouble(queue)));
}
void fieldNetString(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, readNetString(queue));
}
void fieldSafeString(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, readSafeString(queue));
}
void fieldWideSafeString(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, readWideSafeString(queue));
}
void fieldUuid(ChunkQueue& queue, DisplayNode* parent, const char* text) { show(parent, text, readUuid(queue)); }
void fieldDigest20(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, readDigest20(queue));
}
void fieldResultCode(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, readResultCode(queue));
}

void fieldHex8(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    show(parent, text, hexText(readUInt32(queue), 8));
}

void fieldAddress(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    uint8_t bytes[4];
    queue.read(bytes, sizeof bytes);
    addNode(parent, fillText(text, QString::number(bytes[0]), QString::number(bytes[1]), QString::number(bytes[2]),
                             QString::number(bytes[3])));
}

void fieldPingPayload(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    const uint32_t payloadBytes = readUInt32(queue);
    if (payloadBytes == 0) return;
    checkFieldSize(payloadBytes);
    show(parent, text, QString::number(payloadBytes));
    queue.skip(payloadBytes);
    setBold(topLevelNodeOf(parent));
}
