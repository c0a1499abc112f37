/*
 * Checks the lexer by itself, feeding it short texts and comparing token spellings, numbers, line
 * counts and reported messages. Each test builds its own lexer and message string, so no state
 * carries over between cases. Messages are appended only as tokens are read, so they are compared
 * after the lexer has been drained.
 */
#include "lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace d3d9asm {
namespace {

// Reads up to the End token, which is left out of the list, and copies each spelling out of the
// view into the input.
std::vector<std::string> spellings(std::string_view text, std::string& messages) {
    Lexer lexer(text, messages);
    std::vector<std::string> out;
    for (Token t = lexer.next(); t.kind != TokenKind::End; t = lexer.next()) out.emplace_back(t.text);
    return out;
}

struct LexCase {
    const char* text;
    std::vector<std::string> tokens;
    const char* messages;
};

// In "foo" no rule matches at f, so it is reported and skipped, and each o then reads as a bare
// register. A carriage return without a newline is likewise stray and does not advance the line.
TEST(D3D9AsmLexer, LongestSpellingWinsAndStrayCharactersAreReported) {
    const LexCase cases[] = {
        {"mova a0.x, r1", {"mova", "a0", ".", "x", ",", "r1"}, ""},
        {"abs r0.xyzw, r1.rg", {"abs", "r0", ".", "x", "y", "z", "w", ",", "r1", ".", "r", "g"}, ""},
        {"mov_sat_pp r0, -r1_bx2.w", {"mov", "_sat", "_pp", "r0", ",", "-", "r1", "_bx2", ".", "w"}, ""},
        {"c[a0.x + 3]", {"c", "[", "a0", ".", "x", "+", "3", "]"}, ""},
        {"dcl_texcoord12 v3", {"dcl", "_texcoord12", "v3"}, ""},
        {"def c0, 1.5f, .5, 2f, 1.", {"def", "c0", ",", "1.5f", ",", ".5", ",", "2f", ",", "1."}, ""},
        {"texm3x2pad t1, t0", {"texm3x2pad", "t1", ",", "t0"}, ""},
        {"vs.2.x ps_1_4", {"vs.2.x", "ps_1_4"}, ""},
        {"foo", {"o", "o"}, "Line 1: Unexpected input f\n"},
        {"a\r\nb\rc", {"a", "b", "c"}, "Line 2: Unexpected input \r\n"},
        {"mov ; all, of, this\n// and this\nr0", {"mov", "r0"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string messages;
        EXPECT_EQ(spellings(c.text, messages), c.tokens);
        EXPECT_EQ(messages, c.messages);
    }
}

// Numbers after a register or usage name read as D3DAssemble reads them:
// signed 32-bit, stopping at 2147483647.
TEST(D3D9AsmLexer, RegisterNumbersStopAt2147483647) {
    struct NumberCase {
        const char* text;
        uint32_t value;
        uint32_t usageIndex;
    };
    // The value is clamped after every digit, so twenty nines cannot overflow the 64-bit sum. A
    // usage suffix puts its number in usageIndex and leaves value at 0.
    const NumberCase cases[] = {
        {"c12", 12, 0},
        {"c2147483647", 2147483647u, 0},
        {"c2147483648", 2147483647u, 0},
        {"r99999999999999999999", 2147483647u, 0},
        {"_texcoord3000000000", 0, 2147483647u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string messages;
        Token token = Lexer(c.text, messages).next();
        EXPECT_EQ(token.text, c.text);
        EXPECT_EQ(token.value, c.value);
        EXPECT_EQ(token.usageIndex, c.usageIndex);
    }
}

TEST(D3D9AsmLexer, CountsLinesOfBothLineEndStyles) {
    std::string messages;
    Lexer lexer("a\nb\r\nc\n\n", messages);
    EXPECT_EQ(lexer.next().line, 1);
    EXPECT_EQ(lexer.next().line, 2);
    EXPECT_EQ(lexer.next().line, 3);
    Token end = lexer.next();
    EXPECT_EQ(end.kind, TokenKind::End);
    EXPECT_EQ(end.line, 5);
}

}  // namespace
}  // namespace d3d9asm
