#include "preprocessor.h"

#include <gtest/gtest.h>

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

TEST(D3D9AsmPreprocessor, ProducesTheAssemblersInput) {
    for (const auto& c : kTextCases) {
        SCOPED_TRACE(c.name);
        PreprocessResult result = preprocess(c.source);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.messages, "");
    }
}

struct MessageCase {
    const char* source;
    bool ok;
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

TEST(D3D9AsmPreprocessor, ReportsFailuresAndWarningsInD3DAssemblesWords) {
    for (const auto& c : kMessageCases) {
        SCOPED_TRACE(c.source);
        PreprocessResult result = preprocess(c.source);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.messages, c.messages);
    }
}

// Macros that expand without end, or that double at every step, end with a
// failure instead of exhausting time or memory.
TEST(D3D9AsmPreprocessor, HostileMacrosFailWithinBounds) {
    std::string doubling;
    for (int i = 0; i < 40; ++i)
        doubling += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + " M" + std::to_string(i + 1) + "\n";
    doubling += "M0\n";
    PreprocessResult result = preprocess(doubling);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.messages.find("macro expansion too large"), std::string::npos);

    // Deep #if expressions end with an error, not a stack overflow. (A
    // conditional nests in its last operand: in the middle one it needs
    // parentheses.)
    for (const std::string& deep : {std::string(100000, '!') + "1", std::string(100000, '(') + "1",
                                    [] { std::string t; for (int i = 0; i < 50000; ++i) t += "1?0:"; return t + "0"; }()}) {
        PreprocessResult result = preprocess("#if " + deep + "\n#endif\n");
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.messages.find("expression too deep"), std::string::npos);
    }

    PreprocessResult mutual = preprocess("#define A B\n#define B A\nA B\n");
    EXPECT_TRUE(mutual.ok);
    EXPECT_EQ(mutual.text, "\n\nA B\n\n");
}

}  // namespace
}  // namespace d3d9asm
