#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum : uint32_t {
    // bits 0-3: how the argument is given
    kArgFlagged = 0x0,
    kArgOptional = 0x1,
    kArgRequired = 0x2,
    // bits 4-7: the value's type
    kArgBool = 0x00,
    kArgInt = 0x10,
    kArgUint = 0x20,
    kArgFloat = 0x30,
    kArgString = 0x40,
    // any of bits 8-11: a boolean that defaults to true and is cleared by its option
    kArgBoolClears = 0x100,
    kArgCaseSensitive = 0x10000000,
};

enum zrArgError : int {
    kArgNoError = 0,
    kArgUnknownOption = 1,
    kArgBadBool = 2,
    kArgMissingRequired = 3,
    kArgTooManyPositional = 4,
};

struct zrArgDef {
    uint32_t flags = 0;
    std::string name;
    uint64_t id = 0;
};

// One definition's value after parsing; only the member of its type is meaningful.
struct zrArgState {
    zrArgDef def;
    bool boolValue = false;
    int32_t intValue = 0;
    uint32_t uintValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
    bool supplied = false;
};

// What the caller keeps between calls to Parse.
struct zrArgParseState {
    std::optional<size_t> waitingOption;  // index of the option whose value comes next
    size_t positionalCount = 0;
};

// Parses argument lists against a table of definitions: options with a leading
// "-" or "/" (abbreviations allowed, values after "=", ":" or in the next
// argument) and positional arguments, required ones first.
class zrArgParser {
public:
    explicit zrArgParser(std::vector<zrArgDef> definitions);

    // The first argument of the first call is the program name. Returns false
    // when a positional argument finds no definition left (error 4).
    bool Parse(zrArgParseState& state, const std::vector<std::string>& arguments);

    // The state of the definition with that identifier, or null.
    const zrArgState* Find(uint64_t id) const;

    const std::string& ProgramName() const { return programName_; }
    size_t RequiredCount() const { return requiredCount_; }
    size_t PositionalCount() const { return positional_.size(); }
    int LastError() const { return lastError_; }
    void SetLastError(int error) { lastError_ = error; }

private:
    bool parseOption(zrArgParseState& state, const std::string& text);
    std::optional<size_t> findByName(const std::string& piece, std::string& remainder) const;
    bool setValue(size_t index, const std::string& value);

    std::vector<zrArgState> states_;
    std::vector<size_t> positional_;
    size_t requiredCount_ = 0;
    bool haveProgramName_ = false;
    std::string programName_;
    int lastError_ = kArgNoError;
};
