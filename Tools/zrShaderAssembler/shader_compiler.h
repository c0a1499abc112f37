#pragma once

#include "result_code.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

// The error of one shader, or of binding the assembler; it carries only its text.
class zrDXShaderError {
public:
    explicit zrDXShaderError(std::string message) : message(std::move(message)) {}
    std::string message;
};

// Assembled byte code. The owner keeps the bytes alive (for the Direct3D
// compiler, the blob, released when the last owner goes).
struct zrShaderCode {
    std::shared_ptr<const void> owner;
    const uint8_t* data = nullptr;
    size_t size = 0;

    std::span<const uint8_t> bytes() const { return {data, size}; }
};

struct zrAssembleResult {
    qmResultCode result;                 // negative on failure
    zrShaderCode code;                   // on success
    std::optional<std::string> message;  // the assembler's text on failure, when it gave one
};

// A Direct3D 9 shader assembler: assembly text in, byte code or a failure out.
class zrShaderCompiler {
public:
    virtual ~zrShaderCompiler() = default;
    virtual zrAssembleResult Assemble(const char* source, size_t size) = 0;
};

// Binds the platform's assembler once for a run; the binding is released
// when the object goes. Throws zrDXShaderError when no assembler can be bound.
std::unique_ptr<zrShaderCompiler> openShaderCompiler();
