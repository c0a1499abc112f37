#include "creatables/object_keys.h"

#include "creatables/class_names.h"
#include "creatables/creatable_fields.h"
#include "protocol/display_nodes.h"
#include "protocol/payload_readers.h"

namespace {

constexpr uint8_t kHasCloneIds = 1 << 0;
constexpr uint8_t kHasLoadMask = 1 << 1;

constexpr BitNames kObjectIdContentsBitNames = makeBitNames({"kHasCloneIDs", "kHasLoadMask"});

}  // namespace

void addLocationNode(DisplayNode* parent, const QString& label, ChunkQueue& queue) {
    const uint32_t number = readUInt32(queue);
    const uint16_t flags = readUInt16(queue);
    addNode(parent, fillText("%1: %2 (Flags: %3)", label, hexText(number, 8), hexText(flags, 4)));
}

void addObjectIdNode(DisplayNode* parent, const QString& label, ChunkQueue& queue) {
    DisplayNode* node = addNode(parent, label);
    const uint8_t contents = readUInt8(queue);
    addFlagsNode(node, QStringLiteral("Contents"), contents, kObjectIdContentsBitNames);
    addLocationNode(node, QStringLiteral("Location"), queue);
    if (contents & kHasLoadMask) addNode(node, fillText("Load Mask: %2", hexText(readUInt8(queue), 2)));
    addNode(node, fillText("Type: %1", classIdName(readUInt16(queue))));
    addNode(node, fillText("ID: %1", QString::number(readUInt32(queue))));
    addNode(node, fillText("Name: %1", readSafeString(queue)));
    if (contents & kHasCloneIds) {
        addNode(node, fillText("Clone ID: %1", QString::number(readUInt32(queue))));
        addNode(node, fillText("Clone Player ID: %1", QString::number(readUInt32(queue))));
    }
}

void addKeyNode(DisplayNode* parent, const QString& label, ChunkQueue& queue) {
    if (readUInt8(queue) != 0)
        addObjectIdNode(parent, label, queue);
    else
        addNode(parent, fillText("%1: (NULL)", label));
}

void addBitVectorNode(DisplayNode* parent, const QString& label, ChunkQueue& queue) {
    DisplayNode* node = addNode(parent, label);
    const uint32_t wordCount = readUInt32(queue);
    for (uint32_t word = 0; word < wordCount; ++word) {
        const uint32_t bits = readUInt32(queue);
        for (uint32_t bit = 0; bit < 32; ++bit)
            if (bits & (uint32_t(1) << bit)) addNode(node, QString::number(uint64_t(word) * 32 + bit));
    }
}

void fieldLocation(ChunkQueue& queue, DisplayNode* parent, const char* label) {
    addLocationNode(parent, QString::fromLatin1(label), queue);
}
void fieldObjectId(ChunkQueue& queue, DisplayNode* parent, const char* label) {
    addObjectIdNode(parent, QString::fromLatin1(label), queue);
}
void fieldKey(ChunkQueue& queue, DisplayNode* parent, const char* label) {
    addKeyNode(parent, QString::fromLatin1(label), queue);
}
void fieldBitVector(ChunkQueue& queue, DisplayNode* parent, const char* label) {
    addBitVectorNode(parent, QString::fromLatin1(label), queue);
}
void fieldOptionalKey(ChunkQueue& queue, DisplayNode* parent, const char* label) {
    if (readUInt8(queue) != 0) fieldKey(queue, parent, label);
}
