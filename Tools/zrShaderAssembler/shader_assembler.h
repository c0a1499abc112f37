#pragma once

#include "shader_compiler.h"

#include <array>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The engine's built-in shaders, assembled for the argument "all".
extern const std::array<const char*, 39> kBuiltInShaderNames;

// The name without its extension: a dot counts only after the last slash
// (or, without a slash, the last backslash).
std::string shaderBaseName(std::string_view name);

using zrShaderCompilerFactory = std::function<std::unique_ptr<zrShaderCompiler>()>;

enum : int {
    kShaderRunSucceeded = 0,
    kShaderRunHadFailures = 1,  // every shader was tried; at least one failed
    kShaderRunNoAssembler = 2,  // the assembler could not be bound; nothing was tried
};

// Runs zrShaderAssembler over its arguments (the program path first): for each
// shader, reads ShaderSrc/B.inl from the current directory and writes B.h,
// reporting progress to `out` and failures, framed, to `err`.
int runShaderAssembler(const std::vector<std::string>& arguments, const zrShaderCompilerFactory& openCompiler,
                       std::ostream& out, std::ostream& err);
