/*
 * Answers symbol lookups from public tables filled beforehand, so that no real process or image
 * file is touched. Symbols and modules are searched in table order, and the first match wins where
 * ranges overlap. A miss gives false, 0, nullopt or a default record, and leaves the error text as
 * it was set.
 */
#pragma once

#include "stackwalk/symbol_handler.h"

#include <map>
#include <string>
#include <vector>

// A symbol handler over tables of made-up symbols, modules and lines, which
// records the record sizes it was asked with.
class FakeSymbolHandler final : public zrSymbolHandler {
public:
    struct Symbol {
        uint64_t start = 0;
        uint64_t size = 0;
        std::string name;
    };
    struct Module {
        uint64_t loadAddress = 0;
        uint64_t size = 0;
        std::string shortName;
        std::string imagePath;
        zrImageBase image;  // what reading its image file gives
    };

    std::vector<Symbol> symbols;
    std::vector<Module> modules;
    std::map<uint64_t, zrSourceLine> lines;
    std::map<std::string, std::string> undecorated;  // a name missing here fails to undecorate
    // Grows by one on hits and misses alike, so a retry with a larger record shows up as a further
    // entry.
    std::vector<uint64_t> recordBytesAsked;
    std::string error = "The specified module could not be found.\r\n";
    bool growingNames = false;  // each lookup reports a name one longer than the room it had

    bool symbolFromAddress(uint64_t address, uint64_t recordBytes, uint64_t maxNameCharacters,
                           zrSymbolRecord& record) override {
        recordBytesAsked.push_back(recordBytes);
        for (const Symbol& symbol : symbols) {
            // The end is exclusive: start 0x1000 with size 0x10 covers 0x100F but not 0x1010, and
            // size 0 matches nothing.
            if (address < symbol.start || address >= symbol.start + symbol.size) continue;
            record.address = symbol.start;
            record.displacement = address - symbol.start;
            // The full length is reported even when the name is cut: 10 characters with room for 4
            // give length 10 and 4 characters. With growingNames the length is 5 instead, so no
            // retry ever has enough room.
            record.nameLength = growingNames ? maxNameCharacters + 1 : symbol.name.size();
            record.name = symbol.name.substr(0, maxNameCharacters);
            return true;
        }
        return false;
    }
    bool moduleFromAddress(uint64_t address, zrModuleRecord& record) override {
        for (const Module& module : modules) {
            if (address < module.loadAddress || address >= module.loadAddress + module.size) continue;
            record = {module.loadAddress, module.shortName, module.imagePath};
            return true;
        }
        return false;
    }
    std::size_t undecorate(const std::string& name, std::size_t capacity, std::string& out) override {
        auto found = undecorated.find(name);
        if (found == undecorated.end()) return 0;
        out = found->second.substr(0, capacity);
        return out.size();
    }
    std::optional<zrSourceLine> lineFromAddress(uint64_t address) override {
        // Only the exact address matches; the one after it has no line.
        auto found = lines.find(address);
        if (found == lines.end()) return std::nullopt;
        return found->second;
    }
    zrImageBase imageBase(const zrModuleRecord& record) override {
        for (const Module& module : modules)
            if (module.loadAddress == record.loadAddress) return module.image;
        return {};
    }
    std::string lastErrorText() override { return error; }
};
