#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

// One range of consecutive class ids that the class-name table names.
struct ClassIdRange {
    uint32_t first;
    std::size_t count;
};

// The three ranges of the class-name table, in ascending order.
std::span<const ClassIdRange> classIdRanges();

// The table's entry for a class id; nullptr for an id between or beyond the ranges.
const char* findClassName(uint32_t classId);

// "Unknown class ID (%1)", the id as at least four lower-case hex digits.
QString unknownClassIdText(uint32_t classId);

// The name of a class id as the viewer shows it: the table's entry, or the
// unknown-class text, which is also written to the debug channel (one line per
// lookup).
QString classIdName(uint32_t classId);
