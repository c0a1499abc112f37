#pragma once

// Field kinds and display helpers shared by the creatable decoders. Class
// decoders are field lists (FieldSpec, protocol/message_table.h); the kinds
// here add what the creatables need beyond the plain wire types: named
// values, flag words, hexadecimal words, counted strings and groups.

#include "protocol/fields.h"
#include "protocol/chunk_queue.h"
#include "protocol/display_nodes.h"
#include "protocol/message_table.h"
#include "protocol/payload_readers.h"

#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

// The names of an enumeration: names[i] names the value first + i.
struct ValueNames {
    int64_t first;
    std::span<const char* const> names;
    // The text of a value outside the table, %1 its number; nullptr: the
    // field's own text.
    const char* unknownFormat = nullptr;
};

// Adds the field's text with the value's name for %1; a value outside the
// table shows its number instead (in the unknown format where there is one)
// and the line turns red.
DisplayNode* addNamedValue(DisplayNode* parent, const char* text, int64_t value, const ValueNames& names);

// A bit-name table: the text of each bit of a flag word, bit 0 first.
using BitNames = std::array<const char*, 32>;

// Builds a bit-name table from the names of the low bits; a missing or null
// entry reads "(1<<N)". An empty text stays empty.
constexpr BitNames makeBitNames(std::initializer_list<const char*> named) {
    constexpr const char* kShift[32] = {
        "(1<<0)",  "(1<<1)",  "(1<<2)",  "(1<<3)",  "(1<<4)",  "(1<<5)",  "(1<<6)",  "(1<<7)",
        "(1<<8)",  "(1<<9)",  "(1<<10)", "(1<<11)", "(1<<12)", "(1<<13)", "(1<<14)", "(1<<15)",
        "(1<<16)", "(1<<17)", "(1<<18)", "(1<<19)", "(1<<20)", "(1<<21)", "(1<<22)", "(1<<23)",
        "(1<<24)", "(1<<25)", "(1<<26)", "(1<<27)", "(1<<28)", "(1<<29)", "(1<<30)", "(1<<31)",
    };
    BitNames names{};
    std::size_t bit = 0;
    for (const char* name : named) {
        names[bit] = name != nullptr ? name : kShift[bit];
        ++bit;
    }
    for (; bit < names.size(); ++bit) names[bit] = kShift[bit];
    return names;
}

// "%1: 0x%2" with the label and the value as eight hex digits, whatever the
// wire width, and one child per set bit from bit 0 upward with the bit's name.
DisplayNode* addFlagsNode(DisplayNode* parent, const QString& label, uint32_t value, const BitNames& bitNames);

// Makes the node and every ancestor up to the top-level node bold and red.
void markPathBad(DisplayNode* node);

// A field present only when its flag word has any bit of the mask set.
struct OptionalField {
    uint32_t mask;
    FieldSpec field;
};

// Reads and shows, in table order, the fields whose mask meets the flags.
void addPresentFields(ChunkQueue& queue, DisplayNode* parent, uint32_t flags,
                      std::span<const OptionalField> fields);

// count elements, each a node titled with the format (%1 the index from 0)
// holding the element's fields.
void addIndexedGroups(ChunkQueue& queue, DisplayNode* parent, uint64_t count, const char* format,
                      std::span<const FieldSpec> fields);

// Reads a value of a wire integer type.
template <typename Wire>
Wire readWire(ChunkQueue& queue);
template <> inline uint8_t readWire<uint8_t>(ChunkQueue& queue) { return readUInt8(queue); }
template <> inline uint16_t readWire<uint16_t>(ChunkQueue& queue) { return readUInt16(queue); }
template <> inline uint32_t readWire<uint32_t>(ChunkQueue& queue) { return readUInt32(queue); }
template <> inline int32_t readWire<int32_t>(ChunkQueue& queue) { return readInt32(queue); }

// An enumerated field: the text with the value's name (see addNamedValue).
template <typename Wire, const ValueNames& names>
void fieldNamed(ChunkQueue& queue, DisplayNode* parent, const char* text) {
    addNamedValue(parent, text, int64_t(readWire<Wire>(queue)), names);
}

// A flag word of the wire type's width; the field's text is the label.
template <typename Wire, const BitNames& bitNames>
void fieldFlags(ChunkQueue& queue, DisplayNode* parent, const char* label) {
    addFlagsNode(parent, QString::fromLatin1(label), uint32_t(readWire<Wire>(queue)), bitNames);
}

// A node with the field's text holding the fields of a nested record.
template <const auto& fields>
void fieldGroup(ChunkQueue& queue, DisplayNode* parent, const char* heading) {
    addFields(queue, addNode(parent, QString::fromLatin1(heading)), fields);
}

// Two uint32 in decimal, "%1.%2".
void fieldUInt32Pair(ChunkQueue& queue, DisplayNode* parent, const char* text);
// Two uint8 in decimal, "%1.%2".
void fieldUInt8Pair(ChunkQueue& queue, DisplayNode* parent, const char* text);
// A uint8 presence byte, then (when it is not 0) two uint32, "%1.%2".
void fieldOptionalUInt32Pair(ChunkQueue& queue, DisplayNode* parent, const char* text);
// A uint16 byte count and that many bytes of UTF-8.
QString readCountedString(ChunkQueue& queue);
void fieldCountedString(ChunkQueue& queue, DisplayNode* parent, const char* text);
