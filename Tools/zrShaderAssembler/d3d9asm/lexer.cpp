#include "lexer.h"

#include <cctype>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "tables.h"

namespace d3d9asm {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isComponent(char c) {
    return c == 'x' || c == 'y' || c == 'z' || c == 'w' || c == 'r' || c == 'g' || c == 'b' || c == 'a';
}

struct NamedVersion {
    std::string_view name;
    uint32_t token;
};
constexpr NamedVersion kVersionNames[] = {
    {"vs_1_0", 0xfffe0100}, {"vs_1_1", 0xfffe0101}, {"vs_2_0", 0xfffe0200}, {"vs_2_x", 0xfffe0201},
    {"vs_3_0", 0xfffe0300}, {"ps_1_0", 0xffff0100}, {"ps_1_1", 0xffff0101}, {"ps_1_2", 0xffff0102},
    {"ps_1_3", 0xffff0103}, {"ps_1_4", 0xffff0104}, {"ps_2_0", 0xffff0200}, {"ps_2_x", 0xffff0201},
    {"ps_3_0", 0xffff0300},
    {"vs.1.0", 0xfffe0100}, {"vs.1.1", 0xfffe0101}, {"vs.2.0", 0xfffe0200}, {"vs.2.x", 0xfffe0201},
    {"vs.3.0", 0xfffe0300}, {"ps.1.0", 0xffff0100}, {"ps.1.1", 0xffff0101}, {"ps.1.2", 0xffff0102},
    {"ps.1.3", 0xffff0103}, {"ps.1.4", 0xffff0104}, {"ps.2.0", 0xffff0200}, {"ps.2.x", 0xffff0201},
    {"ps.3.0", 0xffff0300},
};

// Registers spelled without a number.
struct NamedRegister {
    std::string_view name;
    uint32_t type;
    uint32_t number;
};
constexpr NamedRegister kNamedRegisters[] = {
    {"oPos", kRastOut, 0}, {"oFog", kRastOut, 1}, {"oPts", kRastOut, 2}, {"oDepth", kDepthOut, 0},
    {"vPos", kMisc, 0},    {"vFace", kMisc, 1},   {"aL", kLoop, 0},      {"a0", kAddr, 0},
    {"p0", kPredicate, 0}, {"oD0", kAttrOut, 0},  {"oD1", kAttrOut, 1},
};

// Registers spelled as a prefix and a decimal number.
struct NumberedRegister {
    std::string_view prefix;
    uint32_t type;
};
constexpr NumberedRegister kNumberedRegisters[] = {
    {"r", kTemp}, {"v", kInput}, {"c", kConst}, {"t", kTexture}, {"s", kSampler}, {"i", kConstInt},
    {"b", kConstBool}, {"l", kLabel}, {"o", kOutput}, {"oT", kTexCrdOut}, {"oC", kColorOut},
};

// Suffixes that follow an instruction name, a register or dcl.
constexpr std::string_view kSuffixes[] = {
    "_sat", "_pp", "_centroid", "_x2", "_x4", "_x8", "_d2", "_d4", "_d8", "_bias", "_bx2", "_dz",
    "_dw", "_abs", "_gt", "_eq", "_ge", "_lt", "_ne", "_le", "_2d", "_cube", "_volume",
};
// Usage suffixes of dcl, optionally followed by an index.
constexpr std::string_view kUsageSuffixes[] = {
    "_position", "_blendweight", "_blendindices", "_normal", "_psize", "_texcoord", "_tangent",
    "_binormal", "_tessfactor", "_positiont", "_color", "_fog", "_depth", "_sample",
};

size_t digitsAt(std::string_view text, size_t pos) {
    size_t end = pos;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - pos;
}

// The number of a register or a usage index: D3DAssemble reads it as a
// 32-bit signed number that stops at 2147483647.
uint32_t decimalValue(std::string_view digits) {
    constexpr uint64_t kLargest = 0x7fffffffu;
    uint64_t value = 0;
    for (char d : digits) {
        value = value * 10 + static_cast<uint64_t>(d - '0');
        if (value > kLargest) value = kLargest;
    }
    return static_cast<uint32_t>(value);
}

// A spelling that is a token by itself, possibly followed by a number.
struct Keyword {
    std::string_view spelling;
    TokenKind kind;
    uint32_t value = 0;
    uint32_t regType = 0;
    bool numbered = false;  // digits must follow (registers) or may follow (usages)
    bool digitsOptional = false;
};

// Keywords by their first character, in rule order, built once.
const std::vector<Keyword>& keywordsStartingWith(char c) {
    static const auto table = [] {
        std::array<std::vector<Keyword>, 256> byFirst;
        auto add = [&](const Keyword& k) { byFirst[static_cast<unsigned char>(k.spelling[0])].push_back(k); };
        for (const auto& v : kVersionNames) add({v.name, TokenKind::Version, v.token});
        for (uint32_t i = 0; i < std::size(kInstructions); ++i)
            if (kInstructions[i].name.front() != '(') add({kInstructions[i].name, TokenKind::Mnemonic, i});
        for (const auto& r : kNamedRegisters) add({r.name, TokenKind::Register, r.number, r.type});
        for (const auto& r : kNumberedRegisters) add({r.prefix, TokenKind::Register, 0, r.type, true});
        add({"c", TokenKind::BareRegister, 0, kConst});
        add({"v", TokenKind::BareRegister, 0, kInput});
        add({"o", TokenKind::BareRegister, 0, kOutput});
        for (std::string_view suffix : kSuffixes) add({suffix, TokenKind::Suffix});
        for (std::string_view usage : kUsageSuffixes) add({usage, TokenKind::Suffix, 0, 0, true, true});
        add({"true", TokenKind::True});
        add({"false", TokenKind::False});
        return byFirst;
    }();
    return table[static_cast<unsigned char>(c)];
}

}  // namespace

void Lexer::skipSpaceAndComments() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        // D3DAssemble passes over NUL bytes as it does over blanks.
        if (c == ' ' || c == '\t' || c == '\0') {
            ++pos_;
        } else if (c == '\n') {
            ++line_;
            ++pos_;
        } else if (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
            ++line_;
            pos_ += 2;
        } else if (c == ';' || (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')) {
            while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        } else {
            return;
        }
    }
}

Token Lexer::next() {
    for (;;) {
        skipSpaceAndComments();
        Token token;
        token.line = line_;
        if (pos_ >= text_.size()) return token;
        std::string_view rest = text_.substr(pos_);

        // Every rule is tried; the longest match wins, earlier rules win ties.
        size_t best = 0;
        const Keyword* bestKeyword = nullptr;
        size_t bestDigits = 0;
        for (const Keyword& k : keywordsStartingWith(rest[0])) {
            // The second letter rules out most spellings before a full compare.
            if (k.spelling.size() > rest.size() || (k.spelling.size() > 1 && k.spelling[1] != rest[1]) ||
                !rest.starts_with(k.spelling))
                continue;
            size_t length = k.spelling.size();
            size_t digits = 0;
            if (k.numbered) {
                digits = digitsAt(rest, length);
                if (digits == 0 && !k.digitsOptional) continue;
                length += digits;
            }
            if (length > best) {
                best = length;
                bestKeyword = &k;
                bestDigits = digits;
            }
        }
        TokenKind kind = TokenKind::End;
        if (bestKeyword) {
            kind = bestKeyword->kind;
            token.value = bestKeyword->value;
            token.regType = bestKeyword->regType;
            std::string_view digits = rest.substr(bestKeyword->spelling.size(), bestDigits);
            if (kind == TokenKind::Register && bestKeyword->numbered) token.value = decimalValue(digits);
            if (kind == TokenKind::Suffix && bestKeyword->numbered) token.usageIndex = decimalValue(digits);
        }
        // Swizzle letters are tokens of their own, one letter each.
        if (best == 0 && isComponent(rest[0])) {
            best = 1;
            kind = TokenKind::Components;
        }
        size_t digits = digitsAt(rest, 0);
        if (digits > best) {
            best = digits;
            kind = TokenKind::Integer;
        }
        // A float: digits with a dot and optional fraction digits, or a
        // fraction alone, and an optional f; digits with an f alone too.
        size_t length = digits;
        bool isFloat = false;
        if (length < rest.size() && rest[length] == '.') {
            size_t fraction = digitsAt(rest, length + 1);
            if (digits > 0 || fraction > 0) {
                length += 1 + fraction;
                isFloat = true;
            }
        }
        if (length > 0 && length < rest.size() && rest[length] == 'f') {
            isFloat = true;
            ++length;
        }
        if (isFloat && length > best) {
            best = length;
            kind = TokenKind::Float;
        }
        if (kind == TokenKind::Integer || kind == TokenKind::Float) {
            // Numbers are short; strtod needs a terminated copy.
            std::string number(rest.substr(0, std::min<size_t>(best, 400)));
            token.number = std::strtod(number.c_str(), nullptr);
        }
        if (best == 0 && std::string_view(",.[]+-()!").find(rest[0]) != std::string_view::npos) {
            best = 1;
            kind = TokenKind::Punct;
        }
        if (best == 0) {
            messages_ += "Line " + std::to_string(line_) + ": Unexpected input " + std::string(1, rest[0]) + "\n";
            hadUnexpected_ = true;
            ++pos_;
            continue;
        }
        token.kind = kind;
        token.text = rest.substr(0, best);
        pos_ += best;
        return token;
    }
}

}  // namespace d3d9asm
