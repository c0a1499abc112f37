#pragma once

#include "stackwalk/stack_entry.h"
#include "stackwalk/symbol_handler.h"

#include <cstdint>
#include <string>

// The size of the platform's symbol record without its name, and the record
// size of the first lookup: room for 1024 two-byte characters.
constexpr uint64_t kSymbolRecordBytes = 88;
constexpr uint64_t kFirstSymbolBufferBytes = 2134;
constexpr std::size_t kUndecoratedNameCapacity = 1024;

struct zrSymbolLookup {
    uint64_t displacement = 0;
    std::string name;    // as the symbol handler gives it, not undecorated
    std::string module;  // short module name
};

struct zrAddressFallback {
    std::string text;    // "0x0001F2A0" rebased to the image's preferred address, or a marked raw address
    std::string module;  // may be empty
};

// The symbol at an address, with a record of bufferBytes. Throws
// zrStackWalkError when the lookup fails, zrStackWalkBufferTooSmall when the
// name does not fit.
zrSymbolLookup symbolFromAddress(zrSymbolHandler& handler, uint64_t address, uint64_t bufferBytes);

// The same with a first record of 2134 bytes and, for a longer name of n
// characters, one retry with 2n + 88 bytes; what the retry raises passes on.
zrSymbolLookup symbolFromAddressWithRetry(zrSymbolHandler& handler, uint64_t address);

// An address text for an address without a symbol; never throws.
zrAddressFallback addressFallback(zrSymbolHandler& handler, uint64_t address);

// The entry of one frame: its symbol, module, offset and source line. Lookup
// failures are written as diagnostics and replaced by fall-backs.
zrStackEntry symbolizeFrame(zrSymbolHandler& handler, uint64_t level, uint64_t address);
