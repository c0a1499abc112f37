// libFuzzer target over the assembler's whole input: any bytes must give a
// Result without crashing, hanging or growing memory without bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "d3d9asm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    d3d9asm::Result result = d3d9asm::assemble(std::string_view(reinterpret_cast<const char*>(data), size));
    // A success always carries whole tokens, ending with the end token.
    if (result.ok && (result.code.size() % 4 != 0 || result.code.size() < 8)) __builtin_trap();
    if (!result.ok && !result.code.empty()) __builtin_trap();
    return 0;
}
