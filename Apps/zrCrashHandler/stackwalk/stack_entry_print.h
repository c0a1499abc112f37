#pragma once

#include "stackwalk/stack_entry.h"

#include <ostream>

// How test failures show a frame.
inline void PrintTo(const zrStackEntry& entry, std::ostream* out) {
    *out << "{module \"" << entry.module << "\", symbol \"" << entry.symbol << "\", offset " << entry.offset
         << ", file \"" << entry.file << "\", line " << entry.line << (entry.hasLine ? "" : " (none)") << "}";
}
