#include "lexer.h"

#include <cctype>
#include <cstdlib>
#include <string>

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

}  // namespace

void Lexer::skipSpaceAndComments() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == ' ' || c == '\t') {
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
        Token candidate = token;
        auto offer = [&](size_t length, const Token& t) {
            if (length > best) {
                best = length;
                candidate = t;
            }
        };
        for (const auto& v : kVersionNames) {
            if (rest.starts_with(v.name)) {
                Token t = token;
                t.kind = TokenKind::Version;
                t.value = v.token;
                offer(v.name.size(), t);
            }
        }
        for (uint32_t i = 0; i < std::size(kInstructions); ++i) {
            std::string_view name = kInstructions[i].name;
            if (name.front() != '(' && rest.starts_with(name)) {
                Token t = token;
                t.kind = TokenKind::Mnemonic;
                t.value = i;
                offer(name.size(), t);
            }
        }
        for (const auto& r : kNamedRegisters) {
            if (rest.starts_with(r.name)) {
                Token t = token;
                t.kind = TokenKind::Register;
                t.regType = r.type;
                t.value = r.number;
                offer(r.name.size(), t);
            }
        }
        for (const auto& r : kNumberedRegisters) {
            if (!rest.starts_with(r.prefix)) continue;
            size_t digits = digitsAt(rest, r.prefix.size());
            if (digits == 0) continue;
            Token t = token;
            t.kind = TokenKind::Register;
            t.regType = r.type;
            unsigned long number = 0;
            for (size_t k = 0; k < digits; ++k) {
                number = number * 10 + static_cast<unsigned long>(rest[r.prefix.size() + k] - '0');
                if (number > 0xffffffffu) number = 0xffffffffu;
            }
            t.value = static_cast<uint32_t>(number);
            offer(r.prefix.size() + digits, t);
        }
        for (std::string_view bare : {std::string_view("c"), std::string_view("v"), std::string_view("o")}) {
            if (rest.starts_with(bare)) {
                Token t = token;
                t.kind = TokenKind::BareRegister;
                t.regType = bare == "c" ? kConst : bare == "v" ? kInput : kOutput;
                offer(1, t);
            }
        }
        for (std::string_view suffix : kSuffixes) {
            if (rest.starts_with(suffix)) {
                Token t = token;
                t.kind = TokenKind::Suffix;
                offer(suffix.size(), t);
            }
        }
        for (std::string_view usage : kUsageSuffixes) {
            if (rest.starts_with(usage)) {
                Token t = token;
                t.kind = TokenKind::Suffix;
                size_t digits = digitsAt(rest, usage.size());
                unsigned long index = 0;
                for (size_t k = 0; k < digits; ++k) {
                    index = index * 10 + static_cast<unsigned long>(rest[usage.size() + k] - '0');
                    if (index > 0xffffffffu) index = 0xffffffffu;
                }
                t.usageIndex = static_cast<uint32_t>(index);
                offer(usage.size() + digits, t);
            }
        }
        if (rest.starts_with("true")) {
            Token t = token;
            t.kind = TokenKind::True;
            offer(4, t);
        }
        if (rest.starts_with("false")) {
            Token t = token;
            t.kind = TokenKind::False;
            offer(5, t);
        }
        {
            size_t n = 0;
            while (n < rest.size() && isComponent(rest[n])) ++n;
            if (n > 0) {
                Token t = token;
                t.kind = TokenKind::Components;
                offer(n, t);
            }
        }
        {
            size_t digits = digitsAt(rest, 0);
            if (digits > 0) {
                Token t = token;
                t.kind = TokenKind::Integer;
                t.number = std::strtod(std::string(rest.substr(0, digits)).c_str(), nullptr);
                offer(digits, t);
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
            if (isFloat) {
                Token t = token;
                t.kind = TokenKind::Float;
                t.number = std::strtod(std::string(rest.substr(0, length)).c_str(), nullptr);
                offer(length, t);
            }
        }
        if (best == 0 && std::string_view(",.[]+-()!").find(rest[0]) != std::string_view::npos) {
            Token t = token;
            t.kind = TokenKind::Punct;
            offer(1, t);
        }
        if (best == 0) {
            messages_ += "Line " + std::to_string(line_) + ": Unexpected input " + std::string(1, rest[0]) + "\n";
            hadUnexpected_ = true;
            ++pos_;
            continue;
        }
        candidate.text = rest.substr(0, best);
        pos_ += best;
        return candidate;
    }
}

}  // namespace d3d9asm
