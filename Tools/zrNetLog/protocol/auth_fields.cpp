#include "protocol/auth_fields.h"
#include "protocol/display_nodes.h"

#include "protocol/decode_error.h"
#include "protocol/fields.h"

#include <vector>

namespace {

// Little-endian UTF-16 units of a byte buffer, independent of the host's order.
char16_t unitAt(const std::vector<uint8_t>& bytes, std::size_t index) {
    return char16_t(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

constexpr FieldSpec kAgeEntryFields[] = {
    {"Age Filename: %1", fieldFixedWideString<64>},
    {"Age Instance Name: %1", fieldFixedWideString<64>},
    {"Age User Name: %1", fieldFixedWideString<64>},
    {"Age Description: %1", fieldFixedWideString<1024>},
    {"Age Sequence: %1", fieldInt32},
    {"Age Language: %1", fieldInt32},
    {"Population: %1", fieldUInt32},
    {"Current Population: %1", fieldUInt32},
};

}  // namespace

QString readSizedWideString(ChunkQueue& queue) {
    const uint32_t byteCount = readUInt32(queue);
    if (byteCount > kLargestSizedWideStringBytes)
        throw DecodeError(fillText("Field too large (%1 bytes)", QString::number(byteCount)).toStdString());
    const std::size_t units = byteCount / 2;
    if (units == 0) return {};
    std::vector<uint8_t> bytes(2 * units);
    queue.read(bytes.data(), bytes.size());
    QString text(qsizetype(units - 1), Qt::Uninitialized);
    QChar* out = text.data();
    for (std::size_t i = 0; i + 1 < units; ++i) out[i] = QChar(unitAt(bytes, i));
    return text;
}

QString readFixedWideString(ChunkQueue& queue, int units) {
    std::vector<uint8_t> bytes(2 * std::size_t(units));
    queue.read(bytes.data(), bytes.size());
    std::size_t length = 0;
    while (length + 1 < std::size_t(units) && unitAt(bytes, length) != 0) ++length;
    QString text(qsizetype(length), Qt::Uninitialized);
    QChar* out = text.data();
    for (std::size_t i = 0; i < length; ++i) out[i] = QChar(unitAt(bytes, i));
    return text;
}

void fieldEncryptionKey(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    QString words[4];
    for (QString& word : words) word = hexText(readUInt32(queue), 8);
    addNode(parent, fillText(text, words[0], words[1], words[2], words[3]));
}

void fieldSizedWideString(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    addNode(parent, fillText(text, readSizedWideString(queue)));
}

void fieldBlob(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    const uint32_t byteCount = readUInt32(queue);
    checkFieldSize(byteCount);
    addNode(parent, fillText(text, QString::number(byteCount)));
    queue.skip(byteCount);
}

void fieldVaultRef(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    const uint32_t parentId = readUInt32(queue);
    const uint32_t childId = readUInt32(queue);
    const uint32_t ownerId = readUInt32(queue);
    const bool seen = readUInt8(queue) != 0;
    addNode(parent, fillText(text, QString::number(parentId), QString::number(childId), QString::number(ownerId),
                             seen ? QStringLiteral("SEEN") : QString()));
}

void fieldAgeEntry(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    DisplayNode* entry = addNode(parent, fillText(text, readUuid(queue)));
    addFields(queue, entry, kAgeEntryFields);
}
