#include "shader_compiler.h"

#include "d3d9asm.h"

#include <vector>

namespace {

// There is no Direct3D compiler library off Windows; the project's own
// assembler writes the byte code D3DAssemble writes and fails where it fails.
class NativeShaderAssembler final : public zrShaderCompiler {
public:
    zrAssembleResult Assemble(const char* source, size_t size) override {
        d3d9asm::Result assembled = d3d9asm::assemble(std::string_view(source, size));
        zrAssembleResult result;
        result.result = qmResultCode{assembled.hresult};
        if (!assembled.ok) {
            if (!assembled.message.empty()) result.message = std::move(assembled.message);
            return result;
        }
        auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(assembled.code));
        result.code.data = bytes->data();
        result.code.size = bytes->size();
        result.code.owner = std::move(bytes);
        return result;
    }
};

}  // namespace

std::unique_ptr<zrShaderCompiler> openShaderCompiler() { return std::make_unique<NativeShaderAssembler>(); }
