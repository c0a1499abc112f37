/*
 * Turns a code address from a stack walk into a printable stack entry, with a symbol handler as
 * the source of all names, modules and lines. symbolizeFrame drives the work: it looks up the
 * symbol, with a larger second record if the name demands it, then undecorates the name and adds
 * the source line. When the lookup fails, addressFallback supplies an address text instead,
 * rebased to the image's preferred base where that can be read. The inner functions report failure
 * by throwing, and symbolizeFrame and addressFallback turn those exceptions into diagnostics.
 */
#include "stackwalk/symbol_lookup.h"

#include "stackwalk/diagnostics.h"
#include "stackwalk/stack_walk_errors.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

struct ImageStepMessage {
    zrImageStep step;
    const char* format;  // the module's image path, then the last-error text
};
constexpr std::array<ImageStepMessage, 4> kImageStepMessages = {{
    {zrImageStep::OpenFile, "couldn't CreateFile for module {}: {}"},
    {zrImageStep::CreateSection, "couldn't CreateFileMapping for module {}: {}"},
    {zrImageStep::MapView, "couldn't MapViewOfFile for module {}: {}"},
    {zrImageStep::ImageHeader, "couldn't get image header for module {}: {}"},
}};

const char* imageStepMessage(zrImageStep step) {
    for (const ImageStepMessage& message : kImageStepMessages)
        if (message.step == step) return message.format;
    // A step without a row still gets a text with the same two placeholders, because the caller
    // passes a path and an error whatever the step.
    return "couldn't read module {}: {}";
}

// The preferred load address of the module's image; throws zrStackWalkError.
uint64_t preferredLoadAddress(zrSymbolHandler& handler, const zrModuleRecord& module) {
    zrImageBase image = handler.imageBase(module);
    // This tests for a missing value, not for zero: a preferred address of 0 is valid and leaves
    // the plain offset.
    if (!image.preferredLoadAddress)
        throw zrStackWalkError(
            fmt::format(fmt::runtime(imageStepMessage(image.failedStep)), module.imagePath, image.error));
    return *image.preferredLoadAddress;
}

}  // namespace

zrSymbolLookup symbolFromAddress(zrSymbolHandler& handler, uint64_t address, uint64_t bufferBytes) {
    // With fewer than 88 bytes the unsigned subtraction below would wrap round to a huge capacity.
    if (bufferBytes < kSymbolRecordBytes) throw zrStackWalkError("symbol info buffer too small");
    // The fixed part already has room for one character, hence the + 1: 88 bytes give 1 character,
    // 2134 bytes give 1024.
    const uint64_t maxNameCharacters = (bufferBytes - kSymbolRecordBytes) / 2 + 1;
    zrSymbolRecord symbol;
    if (!handler.symbolFromAddress(address, bufferBytes, maxNameCharacters, symbol))
        throw zrStackWalkError(fmt::format("failed to lookup symbol: {}", handler.lastErrorText()));
    // A name of exactly the capacity still fits. The exception carries the full length, from which
    // the retry sizes its record.
    if (symbol.nameLength > maxNameCharacters) throw zrStackWalkBufferTooSmall(symbol.nameLength);

    zrSymbolLookup lookup;
    lookup.displacement = symbol.displacement;
    lookup.name = std::move(symbol.name);
    // The module of the symbol's own start, which is where its name belongs.
    zrModuleRecord module;
    if (!handler.moduleFromAddress(symbol.address, module))
        throw zrStackWalkError(fmt::format("failed to get module name: {}", handler.lastErrorText()));
    lookup.module = std::move(module.shortName);
    return lookup;
}

zrSymbolLookup symbolFromAddressWithRetry(zrSymbolHandler& handler, uint64_t address) {
    try {
        return symbolFromAddress(handler, address, kFirstSymbolBufferBytes);
    } catch (const zrStackWalkBufferTooSmall& tooSmall) {
        // The new record has room for n + 1 characters: a name of 1025 asks for 2138 bytes, which
        // hold 1026. A throw from inside this handler is not caught here again, so there is no
        // third attempt.
        return symbolFromAddress(handler, address, 2 * tooSmall.nameLength() + kSymbolRecordBytes);
    }
}

zrAddressFallback addressFallback(zrSymbolHandler& handler, uint64_t address) {
    zrModuleRecord module;
    if (!handler.moduleFromAddress(address, module)) {
        writeDiagnostic(fmt::format("failed to get module info: {}", handler.lastErrorText()));
        return {fmt::format("0x{:08X} (process space)", address), ""};
    }
    // Address 0x7FF81235F2A0 in a module loaded at 0x7FF812340000 gives 0x1F2A0, and a preferred
    // address of 0x180000000 then makes it 0x18001F2A0.
    const uint64_t relative = address - module.loadAddress;
    try {
        return {fmt::format("0x{:08X}", relative + preferredLoadAddress(handler, module)), module.shortName};
    } catch (const zrStackWalkError& error) {
        writeDiagnostic(fmt::format("unable to virtualize address: {}", error.what()));
        return {fmt::format("0x{:08X} (offset)", relative), module.shortName};
    }
}

namespace {
// The entry's module and symbol from the address alone, after a failed lookup.
void useAddressFallback(zrSymbolHandler& handler, uint64_t address, zrStackEntry& entry) {
    zrAddressFallback fallback = addressFallback(handler, address);
    entry.module = std::move(fallback.module);
    entry.symbol = std::move(fallback.text);
}
}  // namespace

zrStackEntry symbolizeFrame(zrSymbolHandler& handler, uint64_t level, uint64_t address) {
    zrStackEntry entry;
    zrSymbolLookup lookup;
    try {
        lookup = symbolFromAddressWithRetry(handler, address);
    } catch (const zrStackWalkError& error) {
        writeDiagnostic(fmt::format("Failed to get symbol for level {}: {}", level, error.what()));
        useAddressFallback(handler, address, entry);
        return entry;
    } catch (const zrStackWalkBufferTooSmall& tooSmall) {
        // A name that outgrew even the retry's record: the frame still gets
        // its address instead of ending the whole walk.
        writeDiagnostic(fmt::format("Failed to get symbol for level {}: symbol name of {} characters does not fit\n",
                                    level, tooSmall.nameLength()));
        useAddressFallback(handler, address, entry);
        return entry;
    }
    entry.module = std::move(lookup.module);
    entry.offset = lookup.displacement;
    std::string undecorated;
    const std::size_t length = handler.undecorate(lookup.name, kUndecoratedNameCapacity, undecorated);
    if (length > 0) {
        // Takes the smaller of the two lengths, since resizing beyond the text would pad it with
        // null characters.
        undecorated.resize(std::min(length, undecorated.size()));
        entry.symbol = std::move(undecorated);
    } else {
        writeDiagnostic(fmt::format("Failed to unmangle symbol {} on level {}: {}", lookup.name, level,
                                    handler.lastErrorText()));
        entry.symbol = lookup.name;
    }
    // The line is looked up by the frame's own address, not the symbol's start. Having none is not
    // reported, and the entry keeps its empty file and hasLine false.
    if (std::optional<zrSourceLine> line = handler.lineFromAddress(address)) {
        entry.file = std::move(line->file);
        entry.line = line->line;
        entry.hasLine = true;
    }
    return entry;
}
