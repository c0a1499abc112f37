#include "creatables/creatable_fields.h"

#include "protocol/display_nodes.h"

#include <vector>

DisplayNode* addNamedValue(DisplayNode* parent, const char* text, int64_t value, const ValueNames& names) {
    if (value >= names.first && uint64_t(value - names.first) < names.names.size())
        return addNode(parent, fillText(text, QString::fromLatin1(names.names[std::size_t(value - names.first)])));
    DisplayNode* node = addNode(parent, fillText(names.unknownFormat ? names.unknownFormat : text,
                                                     QString::number(value)));
    setForeground(node, kErrorColour);
    return node;
}

DisplayNode* addFlagsNode(DisplayNode* parent, const QString& label, uint32_t value, const BitNames& bitNames) {
    DisplayNode* node = addNode(parent, fillText("%1: 0x%2", label, hexText(value, 8)));
    for (std::size_t bit = 0; bit < bitNames.size(); ++bit)
        if (value & (uint32_t(1) << bit)) addNode(node, QString::fromLatin1(bitNames[bit]));
    return node;
}

void markPathBad(DisplayNode* node) {
    for (; node != nullptr; node = node->parent()) {
        setBold(node);
        setForeground(node, kErrorColour);
    }
}

void addPresentFields(ChunkQueue& queue, DisplayNode* parent, uint32_t flags,
                      std::span<const OptionalField> fields) {
    for (const OptionalField& optional : fields)
        if (flags & optional.mask) optional.field.read(queue, parent, optional.field.text);
}

void addIndexedGroups(ChunkQueue& queue, DisplayNode* parent, uint64_t count, const char* format,
                      std::span<const FieldSpec> fields) {
    for (uint64_t i = 0; i < count; ++i) addFields(queue, addNode(parent, fillText(format, QString::number(i))), fields);
}

void fieldUInt32Pair(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    const uint32_t first = readUInt32(queue);
    const uint32_t second = readUInt32(queue);
    addNode(parent, fillText(text, QString::number(first), QString::number(second)));
}

void fieldUInt8Pair(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    const uint8_t first = readUInt8(queue);
    const uint8_t second = readUInt8(queue);
    addNode(parent, fillText(text, QString::number(first), QString::number(second)));
}

void fieldOptionalUInt32Pair(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    if (readUInt8(queue) != 0) fieldUInt32Pair(queue, parent, text);
}

QString readCountedString(ChunkQueue& queue) {
    std::vector<char> bytes(readUInt16(queue));
    queue.read(bytes.data(), bytes.size());
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

void fieldCountedString(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    addNode(parent, fillText(text, readCountedString(queue)));
}
