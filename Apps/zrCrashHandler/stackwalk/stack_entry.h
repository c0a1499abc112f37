#pragma once

#include <cstdint>
#include <string>

// One symbolised frame of a walked stack.
struct zrStackEntry {
    std::string module;   // short name of the module holding the code; may be empty
    std::string symbol;   // undecorated function name, or an address text when no symbol was found
    uint64_t offset = 0;  // from the start of the symbol; 0 without a symbol
    std::string file;     // full source path; empty without a source line
    uint32_t line = 0;    // meaningful only with hasLine
    bool hasLine = false;

    friend bool operator==(const zrStackEntry&, const zrStackEntry&) = default;
};
