#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// What the platform's symbol handler knows of the walked process. Texts are
// UTF-8; lengths of symbol names count the platform's own characters.
struct zrSymbolRecord {
    uint64_t address = 0;       // start of the symbol
    uint64_t displacement = 0;  // of the looked-up address from the start
    uint64_t nameLength = 0;    // the whole name's length, even when the name was cut
    std::string name;           // at most the record's room of characters
};

struct zrModuleRecord {
    uint64_t loadAddress = 0;
    std::string shortName;  // the module's file name
    std::string imagePath;  // the module's file, as loaded
};

struct zrSourceLine {
    uint32_t line = 0;
    std::string file;  // full path
};

// The steps of reading a module's image file, in order; a failure names the
// step it stopped at.
enum class zrImageStep { OpenFile, CreateSection, MapView, ImageHeader };

struct zrImageBase {
    std::optional<uint64_t> preferredLoadAddress;  // empty on failure
    zrImageStep failedStep = zrImageStep::OpenFile;
    std::string error;  // the last-error text of the failed step
};

// The platform's symbol handler, opened for one process by the stack walk.
// Failing calls return false or nothing; lastErrorText then describes why.
class zrSymbolHandler {
public:
    virtual ~zrSymbolHandler() = default;

    // The symbol that holds the address, its name cut to maxNameCharacters
    // (the room of a record of recordBytes bytes).
    virtual bool symbolFromAddress(uint64_t address, uint64_t recordBytes, uint64_t maxNameCharacters,
                                   zrSymbolRecord& symbol) = 0;
    virtual bool moduleFromAddress(uint64_t address, zrModuleRecord& module) = 0;
    // The complete undecorated form of a name, at most capacity characters;
    // returns its length, 0 on failure. A name that is not decorated comes
    // back as it is.
    virtual std::size_t undecorate(const std::string& name, std::size_t capacity, std::string& undecorated) = 0;
    virtual std::optional<zrSourceLine> lineFromAddress(uint64_t address) = 0;
    // The address the module's image file asks to be loaded at. Whatever the
    // reading opened is released before it returns.
    virtual zrImageBase imageBase(const zrModuleRecord& module) = 0;
    // The system's description of the last failure, with its line break.
    virtual std::string lastErrorText() = 0;
};
