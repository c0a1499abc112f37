#include "shader_compiler.h"

#include <fmt/format.h>

// The Direct3D compiler library exists only on Windows; until the project's
// own Direct3D 9 assembler is bound here, a run ends as on a Windows system
// without the library.
std::unique_ptr<zrShaderCompiler> openShaderCompiler() {
    throw zrDXShaderError(fmt::format("Unable to load library '{}'", "d3dcompiler_47.dll"));
}
