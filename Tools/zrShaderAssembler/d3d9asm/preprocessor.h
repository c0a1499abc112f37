#pragma once
// The C-like preprocessor that runs before the assembler: comments,
// line splices, #define/#undef (object- and function-like), conditionals,
// #line, #pragma, #error and #include (which always fails: no include
// handler is given).

#include <string>
#include <string_view>

namespace d3d9asm {

struct PreprocessResult {
    bool ok = false;
    std::string text;      // the assembler's input when ok: one line per source line after splicing
    std::string messages;  // "<anonymous>:L:C: ..." diagnostics, warnings included, L:C as written
};

// Never throws. A failed #include or #error fails the result, but the lines
// after it are still read and give their messages; a syntax error in a
// directive ends the reading. Expansion is capped so that hostile macros
// cannot make the output grow without bound; hitting the cap is a failure.
PreprocessResult preprocess(std::string_view source);

}  // namespace d3d9asm
