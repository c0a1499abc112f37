/*
 * Pins down the text and the diagnostics that preprocess gives for small sources held in tables.
 * One test compares successful output character by character and wants no message. Six others pass
 * a table each to a shared helper, which compares the success flag and the complete message string
 * but not the text. The last test builds its sources in code, because they must be large enough to
 * reach the limits on macro expansion and expression depth. Each case calls preprocess afresh, so
 * no macro or open conditional carries over between cases.
 */
#include "preprocessor.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace d3d9asm {
namespace {

struct TextCase {
    const char* name;
    const char* source;
    const char* text;
};

// The assembler reports lines of this output, so line ends are part of it:
// one per source line, a splice and a block comment swallow theirs, and the
// output always ends with one more line end than the source has.
constexpr TextCase kTextCases[] = {
    {"plain", "mov r0, r1", "mov r0, r1\n"},
    {"trailing line end", "a\n", "a\n\n"},
    {"object macro", "#define X r1\nmov r0, X", "\nmov r0, r1\n"},
    {"function macro", "#define F(a, b) add a, b, b\nF(r0, r1)", "\nadd r0, r1, r1\n"},
    {"nested macros", "#define A B\n#define B r2\nA", "\n\nr2\n"},
    {"name inside a word is kept", "#define mov add\nmov_sat r0, r1", "\nmov_sat r0, r1\n"},
    {"undef", "#define X r1\n#undef X\nX", "\n\nX\n"},
    {"ifdef else", "#ifdef X\na\n#else\nb\n#endif", "\n\n\nb\n\n"},
    {"if expression", "#if (2 * 3 == 6) && defined(Y) == 0 && 0x10 == 16 && 010 == 8\nyes\n#endif", "\nyes\n\n"},
    {"elif", "#if 0\na\n#elif 1\nb\n#elif 1\nc\n#endif", "\n\n\nb\n\n\n\n"},
    {"nested false group", "#if 0\n#if 1\na\n#endif\n#else\nb\n#endif", "\n\n\n\n\nb\n\n"},
    {"splice joins lines", "#define X mov r0, \\\n r1\nX", "\nmov r0,  r1\n"},
    {"block comment over lines", "a /* x\ny */ b", "a   b\n"},
    {"line comment", "a // b, c\nd", "a \nd\n"},
    {"line directive changes nothing", "#line 10 \"x\"\na", "\na\n"},
    {"pasting and self reference", "#define P(a, b) a##b\n#define X X\nP(r, 1) X", "\n\nr1 X\n"},
    {"pragma", "#pragma anything\na", "\na\n"},
};

// The empty messages matter as much as the text: a warning leaves ok true and would otherwise pass
// unseen. In "nested macros" A gives r2 although B is defined after A, so a replacement is looked
// up when the macro is used, not when it is defined. In "elif" only the first true branch is kept,
// and its seven source lines still give seven line ends.
TEST(D3D9AsmPreprocessor, ProducesTheAssemblersInput) {
    for (const auto& c : kTextCases) {
        SCOPED_TRACE(c.name);
        PreprocessResult result = preprocess(c.source);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.messages, "");
    }
}

// A source with its complete diagnostics. The flag stands apart from the messages because a source
// that only draws warnings still succeeds.
struct MessageCase {
    const char* source;
    bool ok;
    // Every diagnostic in order, each closed by its own line end; an empty string demands silence.
    const char* messages;
};

// D3DAssemble's own wording; failures end preprocessing, warnings do not.
constexpr MessageCase kMessageCases[] = {
    {"vs_1_1\n#include \"foo.h\"\n", false, "<anonymous>:2:1: E4002: Failed to open \"foo.h\".\n"},
    {"vs_1_1\n#include <foo.h>\n", false, "<anonymous>:2:1: E4002: Failed to open <foo.h>.\n"},
    {"vs_1_1\n#error boom\n", false, "<anonymous>:2:1: E4001: Error directive:  boom\n"},
    {"vs_1_1\n#error\n", false, "<anonymous>:2:1: E4001: Error directive.\n"},
    {"vs_1_1\n#if\n", false, "<anonymous>:2:4: E4000: syntax error, unexpected T_NEWLINE\n"},
    {"vs_1_1\n#if 1 +\n#endif\n", false, "<anonymous>:2:8: E4000: syntax error, unexpected T_NEWLINE\n"},
    {"vs_1_1\n#if (1\n#endif\n", false,
     "<anonymous>:2:7: E4000: syntax error, unexpected T_NEWLINE, expecting ')' or '?'\n"},
    {"vs_1_1\n#define\n", false,
     "<anonymous>:2:8: E4000: syntax error, unexpected T_NEWLINE, expecting T_IDENTIFIER or T_IDENTIFIER_PAREN\n"},
    {"vs_1_1\n#ifdef\n", false,
     "<anonymous>:2:7: E4000: syntax error, unexpected T_NEWLINE, expecting T_IDENTIFIER\n"},
    {"vs_1_1\n#line\n", false, "<anonymous>:2:6: E4000: syntax error, unexpected T_NEWLINE, expecting T_INTEGER\n"},
    {"vs_1_1\n#endif\n", true, "<anonymous>:2:1: W4301: Ignoring #endif without prior #if.\n"},
    {"vs_1_1\n#else\n", true, "<anonymous>:2:1: W4301: Ignoring #else without prior #if.\n"},
    {"vs_1_1\n#if 1\n#else\n#else\n#endif\n", true, "<anonymous>:4:1: W4301: Ignoring #else after #else.\n"},
    {"vs_1_1\n#ifdef X\n", true, "<anonymous>: W4305: Unterminated #if block.\n"},
    {"vs_1_1\n#foo\n", true, "<anonymous>:2:1: W4303: Ignoring unknown directive \"#foo\".\n"},
    {"vs_1_1\n#define X 1\n#define X 2\n", true, "<anonymous>:3:1: W4300: Redefinition of X.\n"},
    {"vs_1_1\n#if 1/0\n#endif\n", true, "<anonymous>:2:7: W4306: Division by zero.\n"},
};

// Takes a span so that tables of different lengths share one check. The source itself serves as
// the trace, since these cases have no name, and the EXPECT macros let the remaining cases run
// after a mismatch.
void expectMessages(std::span<const MessageCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        PreprocessResult result = preprocess(c.source);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.messages, c.messages);
    }
}

// Failed includes, #error and most warnings are placed at the directive's '#', but a syntax error
// is placed at the token that did not fit: in "#if 1 +" the plus is in column 7, so the line break
// is reported in column 8. Division by zero points at the divisor, column 7 of "#if 1/0". An
// unterminated block has no position at all. The two blanks in "Error directive:  boom" are the
// message's own and the one written after #error.
TEST(D3D9AsmPreprocessor, ReportsFailuresAndWarningsInD3DAssemblesWords) { expectMessages(kMessageCases); }

// A failed #include or #error fails the whole but the reading goes on, with
// the messages of what follows; a syntax error in a directive ends it (an
// open #if is still reported).
const MessageCase kGoingOnCases[] = {
    {"vs_1_1\n#include \"one.h\"\n#include \"two.h\"\n", false,
     "<anonymous>:2:1: E4002: Failed to open \"one.h\".\n"
     "<anonymous>:3:1: E4002: Failed to open \"two.h\".\n"},
    {"vs_1_1\n#error one\n#error two\n", false,
     "<anonymous>:2:1: E4001: Error directive:  one\n"
     "<anonymous>:3:1: E4001: Error directive:  two\n"},
    {"vs_1_1\n#include \"one.h\"\n#error two\n#foo\n#define X 1\n#define X 2\n", false,
     "<anonymous>:2:1: E4002: Failed to open \"one.h\".\n"
     "<anonymous>:3:1: E4001: Error directive:  two\n"
     "<anonymous>:4:1: W4303: Ignoring unknown directive \"#foo\".\n"
     "<anonymous>:6:1: W4300: Redefinition of X.\n"},
    {"vs_1_1\n#include \"one.h\"\n#if\n#include \"two.h\"\n", false,
     "<anonymous>:2:1: E4002: Failed to open \"one.h\".\n"
     "<anonymous>:3:4: E4000: syntax error, unexpected T_NEWLINE\n"},
    {"vs_1_1\n#error one\n#define F(a b)\n#error two\n", false,
     "<anonymous>:2:1: E4001: Error directive:  one\n"
     "<anonymous>:3:13: E4000: syntax error, unexpected T_IDENTIFIER, expecting ',' or ')'\n"},
    {"vs_1_1\n#if 0\n#elif\n#error two\n#endif\n", false,
     "<anonymous>:3:6: E4000: syntax error, unexpected T_NEWLINE\n"
     "<anonymous>: W4305: Unterminated #if block.\n"},
    {"vs_1_1\n#include \"one.h\"\n#ifdef X\n", false,
     "<anonymous>:2:1: E4002: Failed to open \"one.h\".\n"
     "<anonymous>: W4305: Unterminated #if block.\n"},
};

// What is absent from the expected messages counts here. After "#define F(a b)" fails at the b in
// column 13, "#error two" gives nothing, because it is never read. In the #elif case the #endif is
// not reached either, so the block opened by #if 0 is reported as unterminated.
TEST(D3D9AsmPreprocessor, GoesOnAfterAFailedIncludeOrErrorAndStopsAtASyntaxError) { expectMessages(kGoingOnCases); }

// The file name is the first "..." or <...> on the line, taken before
// comments, without escapes; what surrounds it is passed over.
const MessageCase kIncludeCases[] = {
    {"vs_1_1\n#include\n", false, "<anonymous>:2:9: E4000: syntax error, unexpected T_NEWLINE, expecting T_STRING\n"},
    {"vs_1_1\n#include foo\n", false,
     "<anonymous>:2:13: E4000: syntax error, unexpected T_NEWLINE, expecting T_STRING\n"},
    {"vs_1_1\n#include 5\n", false,
     "<anonymous>:2:11: E4000: syntax error, unexpected T_NEWLINE, expecting T_STRING\n"},
    {"vs_1_1\n#define H \"a.h\"\n#include H\n", false,
     "<anonymous>:3:11: E4000: syntax error, unexpected T_NEWLINE, expecting T_STRING\n"},
    {"vs_1_1\n#include \"a.h\" junk\n", false, "<anonymous>:2:1: E4002: Failed to open \"a.h\".\n"},
    {"vs_1_1\n#include <a.h> junk\n", false, "<anonymous>:2:1: E4002: Failed to open <a.h>.\n"},
    {"vs_1_1\n#include foo \"a.h\"\n", false, "<anonymous>:2:1: E4002: Failed to open \"a.h\".\n"},
    {"vs_1_1\n#include \"a.h\" \"b.h\"\n", false,
     "<anonymous>:2:16: E4000: syntax error, unexpected T_STRING, expecting T_NEWLINE\n"},
    {"vs_1_1\n#include \"a\\\"b.h\"\n", false, "<anonymous>:2:1: E4002: Failed to open \"a\\\".\n"},
    {"vs_1_1\n#include \"abc <d.h>\n", false, "<anonymous>:2:1: E4002: Failed to open <d.h>.\n"},
    {"vs_1_1\n#include \"a//b.h\"\n", false, "<anonymous>:2:1: E4002: Failed to open \"a//b.h\".\n"},
    {"vs_1_1\n#include /* \"x\" */ \"a.h\"\n", false,
     "<anonymous>:2:20: E4000: syntax error, unexpected T_STRING, expecting T_NEWLINE\n"},
    {"vs_1_1\n#include foo // comment\n", false,
     "<anonymous>:2:24: E4000: syntax error, unexpected T_NEWLINE, expecting T_STRING\n"},
};

TEST(D3D9AsmPreprocessor, ReadsAnIncludeLineAsD3DAssembleDoes) { expectMessages(kIncludeCases); }

// Lines and columns are those of the source as written: indented
// directives, comments and splices before them. #error repeats its text as
// written.
const MessageCase kPositionCases[] = {
    {"vs_1_1\n  #include \"a.h\"\n", false, "<anonymous>:2:3: E4002: Failed to open \"a.h\".\n"},
    {"vs_1_1\n/* c */ #include \"a.h\"\n", false, "<anonymous>:2:9: E4002: Failed to open \"a.h\".\n"},
    {"vs_1_1\n\t\t#include\n", false,
     "<anonymous>:2:11: E4000: syntax error, unexpected T_NEWLINE, expecting T_STRING\n"},
    {"vs_1_1\n#define X \\\n  1\n#error x\n", false, "<anonymous>:4:1: E4001: Error directive:  x\n"},
    {"vs_1_1\n/* a\n\nb */\n#error x\n", false, "<anonymous>:5:1: E4001: Error directive:  x\n"},
    {"vs_1_1\n#if 1 /* c */ +\n#endif\n", false, "<anonymous>:2:16: E4000: syntax error, unexpected T_NEWLINE\n"},
    {"vs_1_1\n#include foo \\\nbar\n", false,
     "<anonymous>:3:4: E4000: syntax error, unexpected T_NEWLINE, expecting T_STRING\n"},
    {"vs_1_1\n#error one /* c */ two // d\n", false,
     "<anonymous>:2:1: E4001: Error directive:  one /* c */ two // d\n"},
    {"vs_1_1\n#error one \\\ntwo\n", false, "<anonymous>:2:1: E4001: Error directive:  one \\\ntwo\n"},
    {"vs_1_1\n#error   \n", false, "<anonymous>:2:1: E4001: Error directive:    \n"},
    {"vs_1_1\n  #  foo\n", true, "<anonymous>:2:3: W4303: Ignoring unknown directive \"#  foo\".\n"},
    {"vs_1_1\n  #else\n", true, "<anonymous>:2:3: W4301: Ignoring #else without prior #if.\n"},
    {"vs_1_1\n# 123\n", true, ""},
};

TEST(D3D9AsmPreprocessor, NamesLinesAndColumnsAsWritten) { expectMessages(kPositionCases); }

// On a last line without a line break, the line's end is where its last
// token starts (the '#' when the directive's name is all there is).
const MessageCase kLastLineCases[] = {
    {"vs_1_1\n#include foo   ", false,
     "<anonymous>:2:15: E4000: syntax error, unexpected T_NEWLINE, expecting T_STRING\n"},
    {"vs_1_1\n#include   ", false,
     "<anonymous>:2:11: E4000: syntax error, unexpected T_NEWLINE, expecting T_STRING\n"},
    {"vs_1_1\n#if", false, "<anonymous>:2:1: E4000: syntax error, unexpected T_NEWLINE\n"},
    {"vs_1_1\n#if 1 +", false, "<anonymous>:2:7: E4000: syntax error, unexpected T_NEWLINE\n"},
    {"vs_1_1\n#if 1 +  ", false, "<anonymous>:2:8: E4000: syntax error, unexpected T_NEWLINE\n"},
    {"vs_1_1\n#define", false,
     "<anonymous>:2:1: E4000: syntax error, unexpected T_NEWLINE, expecting T_IDENTIFIER or T_IDENTIFIER_PAREN\n"},
    {"vs_1_1\n#define F(a", false,
     "<anonymous>:2:11: E4000: syntax error, unexpected T_NEWLINE, expecting ',' or ')'\n"},
    {"vs_1_1\n#ifdef", false, "<anonymous>:2:1: E4000: syntax error, unexpected T_NEWLINE, expecting T_IDENTIFIER\n"},
    {"vs_1_1\n#line", false, "<anonymous>:2:1: E4000: syntax error, unexpected T_NEWLINE, expecting T_INTEGER\n"},
    {"vs_1_1\n#if (1", false, "<anonymous>:2:6: E4000: syntax error, unexpected T_NEWLINE, expecting ')' or '?'\n"},
    {"vs_1_1\n#if defined(", false,
     "<anonymous>:2:12: E4000: syntax error, unexpected T_NEWLINE, expecting T_IDENTIFIER\n"},
    {"vs_1_1\n#include \"a.h\" \"b", false, "<anonymous>:2:1: E4002: Failed to open \"a.h\".\n"},
};

// The missing line break moves the column: "#if 1 +" reports column 8 when a line break follows,
// but 7 here, where the plus starts. Trailing blanks count too, differently by directive. After
// "#if 1 +" the two blanks act as one token starting in column 8, while on an include line the
// last blank itself is named, column 15 for "#include foo" with three blanks behind it.
TEST(D3D9AsmPreprocessor, NamesTheEndOfALastLineWithoutLineBreakByItsLastToken) { expectMessages(kLastLineCases); }

// Conditionals are read wherever they stand, their expressions evaluated
// with their warnings; nothing may follow the name of #ifdef or #undef, nor
// #else or #endif but macros that expand to nothing. After a complete
// operand, D3DAssemble names the tokens it wanted.
const MessageCase kConditionalCases[] = {
    {"vs_1_1\n#ifndef G\n#define G\n#endif G\n", true, ""},
    {"vs_1_1\n#define F(a)\n#if 1\n#else F(1)\n#endif\n", true, ""},
    {"vs_1_1\n#define N x 5\n#if 1\n#endif   N  \n", false,
     "<anonymous>:4:11: E4000: syntax error, unexpected T_IDENTIFIER, expecting T_NEWLINE\n"
     "<anonymous>: W4305: Unterminated #if block.\n"},
    {"vs_1_1\n#define E\n#ifdef X E\n#endif\n", false,
     "<anonymous>:3:10: E4000: syntax error, unexpected T_IDENTIFIER, expecting T_NEWLINE\n"},
    {"vs_1_1\n#if 0\n#if 1 x\n#endif\n#endif\n", false,
     "<anonymous>:3:7: E4000: syntax error, unexpected T_IDENTIFIER, expecting T_NEWLINE or '?'\n"
     "<anonymous>: W4305: Unterminated #if block.\n"},
    {"vs_1_1\n#if 1\n#elif 1/0\n#endif\n", true, "<anonymous>:3:9: W4306: Division by zero.\n"},
    {"vs_1_1\n#elif 1 x\n#error two\n", false,
     "<anonymous>:2:9: E4000: syntax error, unexpected T_IDENTIFIER, expecting T_NEWLINE or '?'\n"},
    {"vs_1_1\n#if 1\n#endif x\n", false,
     "<anonymous>:3:8: E4000: syntax error, unexpected T_IDENTIFIER, expecting T_NEWLINE\n"
     "<anonymous>: W4305: Unterminated #if block.\n"},
    {"vs_1_1\n#ifdef X Y\n#endif\n", false,
     "<anonymous>:2:10: E4000: syntax error, unexpected T_IDENTIFIER, expecting T_NEWLINE\n"},
    {"vs_1_1\n#ifdef 1\n#endif\n", false,
     "<anonymous>:2:8: E4000: syntax error, unexpected T_INTEGER, expecting T_IDENTIFIER\n"},
    {"vs_1_1\n#undef X Y\n", false,
     "<anonymous>:2:10: E4000: syntax error, unexpected T_IDENTIFIER, expecting T_NEWLINE\n"},
    {"vs_1_1\n#if (1 x)\n#endif\n", false,
     "<anonymous>:2:8: E4000: syntax error, unexpected T_IDENTIFIER, expecting ')' or '?'\n"},
    {"vs_1_1\n#if 1 ? 2 ? 3 : 4 : 5\n#endif\n", false,
     "<anonymous>:2:11: E4000: syntax error, unexpected '?', expecting || or ':'\n"},
    {"vs_1_1\n#if 1 ]\n#endif\n", false,
     "<anonymous>:2:7: E4000: syntax error, unexpected ']', expecting T_NEWLINE or '?'\n"},
    {"vs_1_1\n#if 1.5\n#endif\n", false, "<anonymous>:2:5: E4000: syntax error, unexpected T_TEXT\n"},
    {"vs_1_1\n#if 0x\n#endif\n", false,
     "<anonymous>:2:6: E4000: syntax error, unexpected T_IDENTIFIER, expecting T_NEWLINE or '?'\n"},
};

// An inner #if in a skipped group must still parse, and an #elif after a taken branch is still
// evaluated, hence its division warning. Macros are expanded after #endif but not after #ifdef, so
// an empty E passes behind the one and would fail behind the other. A bad #endif leaves its block
// open and draws W4305 as well, whereas a bad #ifdef never opens one. An error inside an expansion
// is placed just past the macro's name: N stands in column 10 and column 11 is reported.
TEST(D3D9AsmPreprocessor, ReadsConditionalsWhereverTheyStand) { expectMessages(kConditionalCases); }

// #define names the token it found where a name was wanted; #line passes
// over what precedes its number, but not a quoted name.
const MessageCase kDefineAndLineCases[] = {
    {"vs_1_1\n#define F(a 1)\n", false,
     "<anonymous>:2:13: E4000: syntax error, unexpected T_INTEGER, expecting ',' or ')'\n"},
    {"vs_1_1\n#define 5\n", false,
     "<anonymous>:2:9: E4000: syntax error, unexpected T_INTEGER, expecting T_IDENTIFIER or T_IDENTIFIER_PAREN\n"},
    {"vs_1_1\n#define F(;)\n", false,
     "<anonymous>:2:11: E4000: syntax error, unexpected T_TEXT, expecting T_IDENTIFIER\n"},
    {"vs_1_1\n#line x 5\n", true, ""},
    {"vs_1_1\n#line x\n", false, "<anonymous>:2:8: E4000: syntax error, unexpected T_NEWLINE, expecting T_INTEGER\n"},
    {"vs_1_1\n#line x\"a\" 5\n", false,
     "<anonymous>:2:8: E4000: syntax error, unexpected T_STRING, expecting T_INTEGER\n"},
};

// The expected tokens depend on how far the parameter list has come: right after '(' only a name
// will do, after a name only ',' or ')'. "#line x 5" passes because x is skipped on the way to the
// number, but the string in column 8 of "#line x"a" 5" stops that search.
TEST(D3D9AsmPreprocessor, NamesWhatADefineOrLineFound) { expectMessages(kDefineAndLineCases); }

// Macros that expand without end, or that double at every step, end with a
// failure instead of exhausting time or memory.
TEST(D3D9AsmPreprocessor, HostileMacrosFailWithinBounds) {
    // Each macro names the next one twice, M0 giving M1 M1 and so on up to M39, so a full
    // expansion would hold 2^40 copies of M40, more than a million million.
    std::string doubling;
    for (int i = 0; i < 40; ++i)
        doubling += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + " M" + std::to_string(i + 1) + "\n";
    // The definitions alone expand nothing; this single use sets off the doubling.
    doubling += "M0\n";
    PreprocessResult result = preprocess(doubling);
    EXPECT_FALSE(result.ok);
    // Only part of the message is looked for, so its position and code are not fixed by this test.
    EXPECT_NE(result.messages.find("macro expansion too large"), std::string::npos);

    // Deep #if expressions end with an error, not a stack overflow. (A
    // conditional nests in its last operand: in the middle one it needs
    // parentheses.)
    std::string lastOperands;
    // Each conditional is the last operand of the one before it, which nests them 50000 deep
    // without a parenthesis.
    for (int i = 0; i < 50000; ++i) lastOperands += "1?0:";
    // Three ways to nest: unary operators, parentheses and conditionals. The parentheses are never
    // closed, yet the depth has to be reported.
    for (const std::string& deep :
         {std::string(100000, '!') + "1", std::string(100000, '(') + "1", lastOperands + "0"}) {
        PreprocessResult result = preprocess("#if " + deep + "\n#endif\n");
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.messages.find("expression too deep"), std::string::npos);
    }

    // A gives B, which gives A again, and there it stops because A is already being expanded; B
    // goes the same way round. Both names come out as written, and this counts as success, not as
    // runaway expansion.
    PreprocessResult mutual = preprocess("#define A B\n#define B A\nA B\n");
    EXPECT_TRUE(mutual.ok);
    EXPECT_EQ(mutual.text, "\n\nA B\n\n");
}

}  // namespace
}  // namespace d3d9asm
