/*
 * Binds D3DAssemble from the Direct3D compiler library at run time and wraps it as a
 * zrShaderCompiler. The library stays loaded as long as the object lives, and each successful
 * result holds on to the blob with its byte code.
 */
#include "shader_compiler.h"

#include <fmt/format.h>

#include <d3dcommon.h>
#include <windows.h>

namespace {
// Used for messages only; the load below has its own wide literal, so the two change together.
constexpr const char* kLibraryName = "d3dcompiler_47.dll";

using D3DAssembleFunction = HRESULT(WINAPI*)(const void* source, SIZE_T sourceSize, const char* sourceName,
                                             const D3D_SHADER_MACRO* defines, ID3DInclude* include, UINT flags,
                                             ID3DBlob** code, ID3DBlob** errors);

// Copies up to the first zero byte or the end of the blob, so the text need not be terminated.
std::string blobText(ID3DBlob* blob) {
    const char* text = static_cast<const char*>(blob->GetBufferPointer());
    const size_t size = blob->GetBufferSize();
    size_t length = 0;
    while (length < size && text[length] != '\0')
        ++length;
    return std::string(text, length);
}

class D3DCompilerLibrary final : public zrShaderCompiler {
public:
    D3DCompilerLibrary() {
        library_ = LoadLibraryW(L"d3dcompiler_47.dll");
        if (library_ == nullptr)
            throw zrDXShaderError(fmt::format("Unable to load library '{}'", kLibraryName));
        assemble_ = reinterpret_cast<D3DAssembleFunction>(GetProcAddress(library_, "D3DAssemble"));
        if (assemble_ == nullptr) {
            // A constructor that throws gets no destructor call, so the library is released here.
            FreeLibrary(library_);
            throw zrDXShaderError(fmt::format("Unable to get D3DAssemble proc in library '{}'", kLibraryName));
        }
    }
    ~D3DCompilerLibrary() override { FreeLibrary(library_); }
    // A copy would free the same library handle a second time.
    D3DCompilerLibrary(const D3DCompilerLibrary&) = delete;
    D3DCompilerLibrary& operator=(const D3DCompilerLibrary&) = delete;

    zrAssembleResult Assemble(const char* source, size_t size) override {
        // Both start as null, so the checks below can tell which blobs were returned.
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        const HRESULT result = assemble_(source, size, nullptr, nullptr, nullptr, 0, &code, &errors);
        zrAssembleResult assembled;
        assembled.result = qmResultCode{static_cast<uint32_t>(result)};
        if (result < 0) {
            // The text is copied out before the blob is released below.
            if (errors != nullptr)
                assembled.message = blobText(errors);
            if (code != nullptr)
                code->Release();
        } else if (code != nullptr) {
            // The owner takes over the blob's one reference and releases it at the end. Release
            // runs code in the library, so results have to go before the compiler object.
            assembled.code.owner = std::shared_ptr<const void>(code, [](const void* blob) {
                static_cast<ID3DBlob*>(const_cast<void*>(blob))->Release();
            });
            assembled.code.data = static_cast<const uint8_t*>(code->GetBufferPointer());
            assembled.code.size = code->GetBufferSize();
        }
        // Outside the branches, because a successful call may return messages too.
        if (errors != nullptr)
            errors->Release();
        return assembled;
    }

private:
    HMODULE library_ = nullptr;
    D3DAssembleFunction assemble_ = nullptr;
};
}  // namespace

std::unique_ptr<zrShaderCompiler> openShaderCompiler() { return std::make_unique<D3DCompilerLibrary>(); }
