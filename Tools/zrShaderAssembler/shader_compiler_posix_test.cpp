// The Linux binding: the project's own assembler in place of D3DAssemble.
#include "shader_assembler.h"

#include "test_directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which the test for the broken shader relies on.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What D3DAssemble (Wine's d3dcompiler_47) returns for this source.
constexpr const char* kCopyShader = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
// The same eight rows of four bytes are looked for in the written header at the end.
const std::vector<uint8_t> kCopyShaderCode = {
    0x01, 0x01, 0xfe, 0xff, 0x1f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x0f, 0x90,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0xc0, 0x00, 0x00, 0xe4, 0x90, 0xff, 0xff, 0x00, 0x00,
};

TEST(ShaderCompilerBinding, AssemblesWithTheNativeAssembler) {
    auto compiler = openShaderCompiler();
    // strlen leaves out the terminating zero, so the assembler gets the text alone.
    const zrAssembleResult result = compiler->Assemble(kCopyShader, std::strlen(kCopyShader));
    EXPECT_FALSE(result.result.isFailure());
    EXPECT_FALSE(result.message.has_value());
    EXPECT_EQ(std::vector<uint8_t>(result.code.bytes().begin(), result.code.bytes().end()), kCopyShaderCode);
}

// The result code is compared exactly; the name only labels a failing case.
struct FailureCase {
    const char* name;
    const char* source;
    uint32_t resultCode;
};

TEST(ShaderCompilerBinding, FailuresCarryTheResultCodeAndTheMessage) {
    // The two cases expect different codes, so a binding that gave one general code for every
    // failure would not pass.
    const FailureCase cases[] = {
        {"unknown instruction", "vs_2_0\nfrobnicate r0\n", 0x88760B59},
        {"include without a handler", "#include \"common.inc\"\nvs_1_1\n", 0x80004005},
    };
    auto compiler = openShaderCompiler();
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const zrAssembleResult failed = compiler->Assemble(c.source, std::strlen(c.source));
        EXPECT_EQ(failed.result.value, c.resultCode);
        EXPECT_TRUE(failed.result.isFailure());
        ASSERT_TRUE(failed.message.has_value());
        EXPECT_FALSE(failed.message->empty());
        // The binding returns before it fills in the code, so the pointer keeps its null default.
        EXPECT_EQ(failed.code.data, nullptr);
    }
}

TEST(ShaderCompilerBinding, TheProgramWritesHeadersAndReportsFailingShaders) {
    TestDirectory directory("shader-native");
    const auto previous = std::filesystem::current_path();
    // The program works with paths relative to the current directory, so the test has to move
    // there for the run.
    std::filesystem::current_path(directory.path());
    directory.write("ShaderSrc/vs_Copy.inl", kCopyShader);
    directory.write("ShaderSrc/vs_Broken.inl", "vs_2_0\nfrobnicate r0\n");

    std::ostringstream out;
    std::ostringstream err;
    // The broken shader goes first, so a header for vs_Copy proves that the run went on after the
    // failure.
    const int code = runShaderAssembler({"zrShaderAssembler", "vs_Broken", "vs_Copy"}, openShaderCompiler, out, err);
    // Both files are read before the directory is changed back, because their names are relative.
    const std::string header = contentsOf("vs_Copy.h");
    const std::string brokenHeader = contentsOf("vs_Broken.h");
    std::filesystem::current_path(previous);

    EXPECT_EQ(code, 1);
    // Only the array is searched for, which leaves the banner and the rest of the header to the
    // formatter's own tests.
    EXPECT_NE(header.find("static const uint8_t vs_CopyCodes[] = {\n"
                          "    0x01, 0x01, 0xfe, 0xff,\n"
                          "    0x1f, 0x00, 0x00, 0x00,\n"
                          "    0x00, 0x00, 0x00, 0x80,\n"
                          "    0x00, 0x00, 0x0f, 0x90,\n"
                          "    0x01, 0x00, 0x00, 0x00,\n"
                          "    0x00, 0x00, 0x0f, 0xc0,\n"
                          "    0x00, 0x00, 0xe4, 0x90,\n"
                          "    0xff, 0xff, 0x00, 0x00,\n"
                          "};\n"),
              std::string::npos)
        << header;
    // Empty here because no header was left to open.
    EXPECT_EQ(brokenHeader, "");
    const std::string separator = "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\n";
    const std::string report = err.str();
    ASSERT_EQ(report.rfind(separator + "Error compiling shader: unknown HRRESULT 0x88760b59\n", 0), 0u) << report;
    // The unknown instruction is on the second line of the source. The leading newline checks that
    // the assembler's message starts a line of its own after the result code.
    EXPECT_NE(report.find("\nLine 2: "), std::string::npos) << report;
    // The report ends with the closing separator, with nothing after it.
    EXPECT_EQ(report.substr(report.size() - separator.size()), separator);
}

}  // namespace
