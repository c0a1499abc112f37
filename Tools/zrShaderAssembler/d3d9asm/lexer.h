#pragma once
// Splits preprocessed assembly into tokens the way D3DAssemble's scanner
// does: the longest spelling wins, a character that starts no token is
// reported as "Unexpected input" and skipped.

#include <cstdint>
#include <string>
#include <string_view>

namespace d3d9asm {

enum class TokenKind {
    End,
    Version,     // vs_2_0, ps.1.4, ...; value = 0xFFFE0000/0xFFFF0000 | major << 8 | minor
    Mnemonic,    // instruction name; value = index into the instruction table
    Register,    // r0, c12, oPos, vFace, a0, aL, ...; value = number, regType = type
    BareRegister,// c, v, o without a number: register 0, or the index in brackets that follows
    Suffix,      // _sat, _x2, _bias, _gt, _position3, _2d, ...; text = spelling without digits
    Components,  // xyzwrgba letters: swizzles and write masks
    Integer,     // decimal digits; number = value
    Float,       // digits with a dot; number = value
    True,
    False,
    Punct,       // one of , . [ ] + - ( ) !
};

struct Token {
    TokenKind kind = TokenKind::End;
    int line = 1;
    std::string_view text;  // the spelling in the preprocessed input
    uint32_t value = 0;
    uint32_t regType = 0;
    uint32_t usageIndex = 0;
    double number = 0;
};

class Lexer {
public:
    // messages receives the "Line N: Unexpected input X" lines as tokens are read.
    Lexer(std::string_view text, std::string& messages) : text_(text), messages_(messages) {}

    // Reads the next token; after the end it keeps returning End.
    Token next();

private:
    void skipSpaceAndComments();

    std::string_view text_;
    std::string& messages_;
    size_t pos_ = 0;
    int line_ = 1;
    bool hadUnexpected_ = false;

public:
    bool hadUnexpectedInput() const { return hadUnexpected_; }
};

}  // namespace d3d9asm
