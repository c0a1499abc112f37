#pragma once
// Direct3D 9 shader assembler that produces the same byte code as
// D3DAssemble from d3dcompiler_47 (called with flags 0, no macros, no include
// handler and no source name), and fails where it fails.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace d3d9asm {

// The result code D3DAssemble returns for source it cannot assemble.
inline constexpr uint32_t kInvalidSource = 0x88760B59u;
// The result code D3DAssemble returns when its preprocessor fails
// (#include without an include handler, #error, a malformed #if).
inline constexpr uint32_t kPreprocessorFailure = 0x80004005u;

struct Result {
    bool ok = false;
    std::vector<uint8_t> code;  // byte code, little-endian 32-bit tokens; empty on failure
    uint32_t hresult = 0;       // 0 on success, else kInvalidSource or kPreprocessorFailure
    std::string message;        // "Line N: ..." lines (or preprocessor lines); may be set on success for warnings
};

// Assembles one shader. Never throws; any input, however malformed, gives a
// Result. Work and memory are bounded by a small multiple of the source size
// (macro expansion is capped).
Result assemble(std::string_view source);

}  // namespace d3d9asm
