#include "creatables/state_messages.h"

#include "diagnostics/debug_channel.h"
#include "creatables/creatable_fields.h"
#include "creatables/net_messages.h"
#include "creatables/object_keys.h"
#include "creatables/stream_record.h"
#include "protocol/decode_error.h"
#include "protocol/display_nodes.h"
#include "protocol/fields.h"
#include "protocol/payload_readers.h"

namespace {

// The blob is the whole substream, so nothing of it can be left unread.
void fieldBlobDump(ChunkQueue& queue, DisplayNode* parent, const char* heading) {
    Substream substream = readStreamRecord(queue);
    QByteArray bytes(qsizetype(substream.queue().remaining()), Qt::Uninitialized);
    substream.queue().read(bytes.data(), uint64_t(bytes.size()));
    DisplayNode* dump = addNode(addNode(parent, QString::fromLatin1(heading)), blobDumpText(bytes));
    setFixedPitch(dump);
}

struct GenericVarKind {
    const char* format;   // %1 the variable's name, %2 its value
    QString (*readValue)(ChunkQueue& queue);
};

// By type code.
constexpr GenericVarKind kGenericVarKinds[] = {
    {"%1: (Int) %2", [](ChunkQueue& q) { return QString::number(readInt32(q)); }},
    {"%1: (Float) %2", [](ChunkQueue& q) { return realText(readFloat(q)); }},
    {"%1: (Bool) %2", [](ChunkQueue& q) { return boolText(readBool(q)); }},
    {"%1: (String) \"%2\"", [](ChunkQueue& q) { return readSafeString(q); }},
    {"%1: (Byte) %2", [](ChunkQueue& q) { return QString::number(readUInt8(q)); }},
    {"%1: (Any) \"%2\"", [](ChunkQueue& q) { return readSafeString(q); }},
    {"%1: (UInt) %2", [](ChunkQueue& q) { return QString::number(readUInt32(q)); }},
    {"%1: (Double) %2", [](ChunkQueue& q) { return realText(readDouble(q)); }},
};

// Reads the variables into the "Variables" node; returns false after an
// unsupported type code, whose value's size is unknown.
bool addGenericVars(ChunkQueue& queue, DisplayNode* objectNode, DisplayNode* variables, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const QString name = readSafeString(queue);
        const uint8_t typeCode = readUInt8(queue);
        if (typeCode >= std::size(kGenericVarKinds)) {
            const QString text = fillText("Unsupported GenericVar (%1)", hexText(typeCode, 4));
            addNode(objectNode, text);
            markMessageBad(objectNode);
            debugChannel((text + QLatin1Char('\n')).toStdString());
            return false;
        }
        const GenericVarKind& kind = kGenericVarKinds[typeCode];
        addNode(variables, fillText(kind.format, name, kind.readValue(queue)));
    }
    return true;
}

// The shared state, read from its own substream; the lines go under the
// object node.
void fieldSharedState(ChunkQueue& queue, DisplayNode* objectNode, const char* heading) {
    Substream substream = readStreamRecord(queue);
    ChunkQueue& state = substream.queue();
    addNode(objectNode, fillText("State Name: %1", readCountedString(state)));
    const uint32_t count = readUInt32(state);
    addNode(objectNode, fillText("Server May Delete: %1", boolText(readBool(state))));
    addGenericVars(state, objectNode, addNode(objectNode, QString::fromLatin1(heading)), count);
    if (state.remaining() > 0) throw DecodeError("SharedState parse incomplete\n");
}

constexpr FieldSpec kSDLStateFields[] = {
    {"<zrNetMessage>", fieldNetMessageHeader},
    {"Object", fieldObjectId},
    {"SDL Blob", fieldBlobDump},
    {"Initial State: %1", fieldBool},
    {"Persist on Server: %1", fieldBool},
    {"Is Avatar: %1", fieldBool},
};

constexpr FieldSpec kTestAndSetFields[] = {
    {"<zrNetMessage>", fieldNetMessageHeader},
    {"Object", fieldObjectId},
    {"Variables", fieldSharedState},
    {"Lock Request: %1", fieldBool},
};

}  // namespace

QString blobDumpText(const QByteArray& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Every byte takes its two digits and one separator; the eighth of a line
    // takes one blank more. Written in place: a blob may hold 64 MiB.
    const qsizetype size = bytes.size();
    QString text(size * 3 + (size + 8) / 16, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const uint8_t byte = uint8_t(bytes[i]);
        *out++ = QLatin1Char(kDigits[byte >> 4]);
        *out++ = QLatin1Char(kDigits[byte & 0xF]);
        const qsizetype column = i % 16;
        const bool fullLineEnds = column == 15 && size - i - 1 > 0;   // more bytes follow this line
        *out++ = QLatin1Char(fullLineEnds ? '\n' : ' ');
        if (column == 7) *out++ = QLatin1Char(' ');
    }
    return text;
}

void decodeNetMsgSDLState(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kSDLStateFields); }
void decodeNetMsgTestAndSet(DisplayNode* node, ChunkQueue& queue) { addFields(queue, node, kTestAndSetFields); }
