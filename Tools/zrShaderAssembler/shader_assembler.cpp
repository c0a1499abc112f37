/*
 * Turns shader sources into headers, one shader at a time, with one compiler shared by the whole
 * run. runShaderAssembler chooses the names, binds the compiler and passes each name to
 * processShader, which derives the paths and calls assembleShader to read, assemble, format and
 * replace. A zrDXShaderError from one shader stops at processShader, which reports it and removes
 * the header, so the later shaders are still tried.
 */
#include "shader_assembler.h"

#include "exceptions.h"
#include "file_replacement.h"
#include "shader_header.h"
#include "unix_stream.h"

#include <fmt/format.h>

#include <optional>
#include <ostream>

// The size is repeated in the header's extern declaration, so both change together. With fewer
// names than the size, the rest would be null pointers, which cannot become the strings that
// runShaderAssembler makes of them.
const std::array<const char*, 39> kBuiltInShaderNames = {
    "vs_WaveFixedFin6", "ps_WaveFixed",     "vs_CompCosines",     "ps_CompCosines",     "vs_ShoreLeave6",
    "ps_ShoreLeave6",   "vs_WaveRip",       "ps_WaveRip",         "vs_WaveDec1Lay",     "vs_WaveDec2Lay11",
    "vs_WaveDec2Lay12", "vs_WaveDecEnv",    "ps_CbaseAbase",      "ps_CalphaAbase",     "ps_CalphaAMult",
    "ps_CalphaAadd",    "ps_CaddAbase",     "ps_CaddAMult",       "ps_CaddAAdd",        "ps_CmultAbase",
    "ps_CmultAMult",    "ps_CmultAAdd",     "ps_WaveDecEnv",      "vs_WaveGraph2",      "ps_WaveGraph",
    "vs_WaveGridFin",   "ps_WaveGrid",      "vs_BiasNormals",     "ps_BiasNormals",     "vs_ShoreLeave7",
    "vs_WaveRip7",      "ps_MoreCosines",   "vs_WaveDec1Lay_7",   "vs_WaveDec2Lay11_7", "vs_WaveDec2Lay12_7",
    "vs_WaveDecEnv_7",  "vs_WaveFixedFin7", "vs_GrassShader",     "ps_GrassShader",
};

namespace {
constexpr std::string_view kSeparatorLine = "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\n";

// The message must end in a newline of its own, or the closing separator would not start a line.
void reportFramed(std::ostream& err, std::string_view message) {
    err << kSeparatorLine << message << kSeparatorLine;
}

// Folds ASCII capitals only: "aLl" matches, while "al" and "allx" fail the length test and count
// as shader names.
bool isAllKeyword(std::string_view argument) {
    if (argument.size() != 3)
        return false;
    for (size_t i = 0; i < 3; ++i) {
        const char c = argument[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != "all"[i])
            return false;
    }
    return true;
}

// A header that may be stale must go: left in place it would be newer than
// its source, and a build would take it as up to date.
void discardHeader(const std::string& outputPath, std::ostream& err) {
    try {
        removeFileIfPresent(outputPath);
    } catch (const zrSystemError& error) {
        // Reported but not thrown on, so that the run goes on with the next shader.
        reportFramed(err, fmt::format("{}\n", error.what()));
    }
}

// The header goes through a temporary file that replaces it only once the
// shader has assembled, and not at all when its bytes are the same, so that
// nothing including it is compiled again. Throws zrDXShaderError.
void assembleShader(const std::string& baseName, const std::string& inputPath, const std::string& outputPath,
                    zrShaderCompiler& compiler) {
    std::optional<zrFileReplacement> output;
    try {
        // Opened before the input, so when neither file can be opened the error names the output.
        output.emplace(outputPath);
    } catch (const zrSystemError&) {
        throw zrDXShaderError(fmt::format("Error opening file {} for output\n", outputPath));
    }
    qmUNIXStream input;
    if (!input.OpenFile(inputPath, "r"))
        throw zrDXShaderError(fmt::format("Error opening file {} for input\n", inputPath));

    // Text-mode reading may deliver fewer bytes than the file holds; the
    // assembler still gets the whole zero-filled buffer.
    const uint32_t length = input.GetSize();
    std::vector<char> source(length, '\0');
    // An empty file skips the read and is assembled as zero bytes.
    if (length != 0)
        input.ReadBytes(length, source.data());

    zrAssembleResult assembled = compiler.Assemble(source.data(), source.size());
    if (assembled.result.isFailure())
        throw zrDXShaderError(fmt::format("Error compiling shader: {}\n{}\n", assembled.result,
                                          assembled.message.value_or("Unspecified")));

    // The span points into memory that `assembled` keeps alive; the header holds the bytes as
    // text.
    const std::string header = formatShaderHeader(baseName, inputPath, assembled.code.bytes());
    if (fileHoldsExactly(outputPath, header))
        return;
    try {
        output->Write(header);
        output->Commit();
    } catch (const zrSystemError& error) {
        // Rethrown as a shader error so that processShader handles it like the others.
        throw zrDXShaderError(fmt::format("{}\n", error.what()));
    }
}

// Assembles one shader into its header; returns whether it succeeded. A
// shader that fails leaves no header.
bool processShader(const std::string& name, zrShaderCompiler& compiler, std::ostream& out, std::ostream& err) {
    const std::string baseName = shaderBaseName(name);
    // The given extension is dropped: "sub/vs_X.asm" reads ShaderSrc/sub/vs_X.inl and writes
    // sub/vs_X.h.
    const std::string inputPath = fmt::format("ShaderSrc/{}.inl", baseName);
    const std::string outputPath = fmt::format("{}.h", baseName);
    out << fmt::format("Processing {} into {}\n", name, outputPath);
    try {
        assembleShader(baseName, inputPath, outputPath, compiler);
    } catch (const zrDXShaderError& error) {
        reportFramed(err, error.message);
        discardHeader(outputPath, err);
        return false;
    }
    return true;
}
}  // namespace

std::string shaderBaseName(std::string_view name) {
    auto separator = name.rfind('/');
    if (separator == std::string_view::npos)
        separator = name.rfind('\\');
    const auto dot = name.rfind('.');
    // In "sub.d/vs_X" the dot at 3 comes before the slash at 5, so the name stays whole;
    // "x.tar.gz" loses only ".gz".
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
        return std::string(name);
    return std::string(name.substr(0, dot));
}

int runShaderAssembler(const std::vector<std::string>& arguments, const zrShaderCompilerFactory& openCompiler,
                       std::ostream& out, std::ostream& err) {
    // Without a shader name the usage line is the whole run: it counts as success, and no compiler
    // is bound.
    if (arguments.size() < 2) {
        out << fmt::format("{} <file0> <file1> ...\n", arguments.empty() ? "" : arguments[0]);
        return kShaderRunSucceeded;
    }

    std::vector<std::string> shaders;
    // Only the first argument is tested, and names after the keyword are ignored.
    if (isAllKeyword(arguments[1]))
        shaders.assign(kBuiltInShaderNames.begin(), kBuiltInShaderNames.end());
    else
        shaders.assign(arguments.begin() + 1, arguments.end());

    std::unique_ptr<zrShaderCompiler> compiler;
    try {
        compiler = openCompiler();
    } catch (const zrDXShaderError& error) {
        err << error.message << "\n";
        return kShaderRunNoAssembler;
    }

    bool anyFailed = false;
    // Unlike `||`, `|=` evaluates its right side even once anyFailed is true, so a failure does
    // not skip the shaders after it.
    for (const std::string& shader : shaders)
        anyFailed |= !processShader(shader, *compiler, out, err);
    return anyFailed ? kShaderRunHadFailures : kShaderRunSucceeded;
}
