/*
 * Turns a list of command-line strings into typed values, guided by a table of definitions. The
 * constructor makes one state per definition and lists the positional ones; Parse then hands each
 * argument to a waiting option, to parseOption or to the next positional slot, and all three
 * routes end in setValue. Progress through the slots and the option awaiting its value live in the
 * caller's zrArgParseState, while the values, the program name and the last error stay in the
 * parser. Find reads a result back by id.
 */
#include "arg_parser.h"

#include <cstdlib>
#include <string_view>

namespace {
// The flags word packs three fields: how an argument is given in the low four bits, its value type
// in the next four, and for a bool whether naming it clears it.
constexpr uint32_t kHowMask = 0xF;
constexpr uint32_t kTypeMask = 0xF0;
constexpr uint32_t kBoolClearsMask = 0xF00;
constexpr std::string_view kOptionBreaks = " \"\t\r\n\x1A=:";

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool asciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// "[-/].+" over the whole string.
bool looksLikeOption(std::string_view text) { return text.size() >= 2 && (text[0] == '-' || text[0] == '/'); }

// ".+[=:].+" over the whole string: a "=" or ":" with something on both sides.
bool hasAttachedValue(std::string_view text) {
    // The bounds leave out the first and last characters, so "-a=" and "=b" have no attached value
    // but "-a=b" has.
    for (size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == '=' || text[i] == ':')
            return true;
    return false;
}

// Cuts the text at every break character and drops empty pieces: "-force=false" gives "-force" and
// "false". Leading dashes stay on the piece for parseOption to strip.
std::vector<std::string> splitOption(std::string_view text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(kOptionBreaks, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        // When no break is left, end is the text's size, so this step passes it and ends the loop.
        start = end + 1;
    }
    return pieces;
}
}  // namespace

zrArgParser::zrArgParser(std::vector<zrArgDef> definitions) {
    for (auto& definition : definitions) {
        zrArgState state;
        state.def = std::move(definition);
        const uint32_t type = state.def.flags & kTypeMask;
        // A bool whose flag clears it starts true; other bools start false. Naming the option
        // without a value gives the opposite in setValue.
        state.boolValue = type == kArgBool && (state.def.flags & kBoolClearsMask) != 0;
        states_.push_back(std::move(state));
    }
    // Required positionals come before optional ones whatever their order in the table, and each
    // group keeps its table order. The list holds indices into states_, so that vector must not be
    // reordered afterwards.
    for (uint32_t how : {kArgRequired, kArgOptional})
        for (size_t i = 0; i < states_.size(); ++i)
            if ((states_[i].def.flags & kHowMask) == how)
                positional_.push_back(i);
    for (const auto& state : states_)
        if ((state.def.flags & kHowMask) == kArgRequired)
            ++requiredCount_;
}

const zrArgState* zrArgParser::Find(uint64_t id) const {
    for (const auto& state : states_)
        if (state.def.id == id)
            return &state;
    return nullptr;
}

// Returns false at the first argument that finds no place. An option still waiting at the end
// stays in state, so a later call with the same state can supply its value; the program name is
// taken only once per parser.
bool zrArgParser::Parse(zrArgParseState& state, const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (!haveProgramName_) {
            haveProgramName_ = true;
            programName_ = argument;
            continue;
        }
        // A waiting option takes the next argument whole, even one that starts with a dash, so
        // "-5" can be a value.
        if (state.waitingOption) {
            const size_t index = *state.waitingOption;
            state.waitingOption.reset();
            if (!setValue(index, argument))
                return false;
            continue;
        }
        // An argument that looks like an option but matches none falls through to the positional
        // slots, which lets a path such as "/tmp/x" fill one.
        if (looksLikeOption(argument) && parseOption(state, argument))
            continue;
        if (state.positionalCount == positional_.size()) {
            // An unknown-option error already recorded is kept, as it says more than a full list
            // of positionals.
            if (lastError_ == kArgNoError)
                lastError_ = kArgTooManyPositional;
            return false;
        }
        if (!setValue(positional_[state.positionalCount++], argument))
            return false;
    }
    return true;
}

// Handles one argument, which may hold several options if it contains breaks. Bools without a
// value let the loop go on to the next piece; any other match ends it. False means a piece matched
// no flagged definition.
bool zrArgParser::parseOption(zrArgParseState& state, const std::string& text) {
    const std::vector<std::string> pieces = splitOption(text);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const size_t dashes = pieces[p].find_first_not_of("-/");
        if (dashes == std::string::npos)
            continue;
        const std::string name = pieces[p].substr(dashes);
        std::string remainder;
        const auto index = findByName(name, remainder);
        if (!index) {
            lastError_ = kArgUnknownOption;
            return false;
        }
        // With "-force=false" the match is at piece 0, and piece 1, "false", becomes its value.
        if (hasAttachedValue(text) && p + 1 < pieces.size())
            return setValue(*index, pieces[p + 1]);
        if ((states_[*index].def.flags & kTypeMask) == kArgBool) {
            if (!setValue(*index, {}))
                return false;
            continue;
        }
        // Nothing follows the name in this argument, so the value is left to the next one, through
        // Parse.
        if (remainder.empty()) {
            state.waitingOption = *index;
            return true;
        }
        return setValue(*index, remainder);
    }
    return true;
}

// Compares only as many characters as the shorter of the two names has, so "fo" matches "force" as
// an abbreviation, and "force12" matches it with "12" as the remainder.
std::optional<size_t> zrArgParser::findByName(const std::string& piece, std::string& remainder) const {
    std::optional<size_t> found;
    for (size_t i = 0; i < states_.size(); ++i) {
        const zrArgDef& def = states_[i].def;
        if ((def.flags & kHowMask) != kArgFlagged)
            continue;
        const size_t length = std::min(def.name.size(), piece.size());
        const std::string_view ours = std::string_view(def.name).substr(0, length);
        const std::string_view theirs = std::string_view(piece).substr(0, length);
        const bool matches = (def.flags & kArgCaseSensitive) ? ours == theirs : asciiEqualNoCase(ours, theirs);
        if (!matches)
            continue;
        // A later match replaces an earlier one unless the earlier had the full length: with "for"
        // before "force", the piece "fo" picks "force" and "for" picks "for".
        found = i;
        if (def.name.size() == piece.size())
            break;
    }
    if (found)
        remainder = piece.substr(std::min(states_[*found].def.name.size(), piece.size()));
    return found;
}

bool zrArgParser::setValue(size_t index, const std::string& value) {
    zrArgState& state = states_[index];
    state.supplied = true;
    switch (state.def.flags & kTypeMask) {
    case kArgBool:
        if (asciiEqualNoCase(value, "true"))
            state.boolValue = true;
        else if (asciiEqualNoCase(value, "false"))
            state.boolValue = false;
        else if (value.empty())
            state.boolValue = (state.def.flags & kBoolClearsMask) == 0;
        else
            lastError_ = kArgBadBool;
        break;
    case kArgInt:
        // Base 0 reads "0x10" as 16 and "010" as 8, while the unsigned case below is decimal and
        // reads "010" as 10.
        state.intValue = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 0));
        break;
    case kArgUint:
        state.uintValue = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        break;
    case kArgFloat:
        state.floatValue = std::strtof(value.c_str(), nullptr);
        break;
    case kArgString:
        state.stringValue = value;
        break;
    default:
        break;
    }
    return true;
}
