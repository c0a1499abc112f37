/*
 * Tests the Direct3D binding against the real library. The first test assembles a few small
 * shaders and checks the frame of the byte code, then the failure path. The second runs the whole
 * program on the same shaders and compares each header with one formatted from a separate call to
 * the compiler.
 */
#include "shader_assembler.h"

#include "shader_header.h"
#include "test_directory.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace {
struct ShaderSource {
    const char* name;
    const char* text;
    // The first token of the byte code: the high half tells vertex (0xFFFE) from pixel (0xFFFF)
    // shaders, the low half holds the version, so vs_2_0 gives 0xFFFE0200.
    uint32_t versionToken;
};

// Small shaders of each model that the engine's shaders use.
const ShaderSource kShaders[] = {
    {"vs_Copy11", "vs_1_1\ndcl_position v0\nmov oPos, v0\n", 0xFFFE0101},
    {"vs_Transform20", "vs_2_0\ndcl_position v0\ndcl_texcoord0 v1\nm4x4 oPos, v0, c0\nmov oT0, v1\n", 0xFFFE0200},
    {"ps_Modulate11", "ps_1_1\ntex t0\nmul r0, t0, v0\n", 0xFFFF0101},
    {"ps_Sample14", "ps_1_4\ntexld r0, t0\n", 0xFFFF0104},
    {"ps_Sample20", "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", 0xFFFF0200},
    {"vs_Pass30", "vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n", 0xFFFE0300},
};

// The index counts tokens of four bytes, and the caller must keep it in range. memcpy avoids
// reading through a pointer that may not be aligned.
uint32_t token(std::span<const uint8_t> bytes, size_t index) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + 4 * index, 4);
    return value;
}
}  // namespace

TEST(ShaderCompilerBinding, AssemblesWithTheDirect3DCompiler) {
    auto compiler = openShaderCompiler();
    for (const auto& shader : kShaders) {
        SCOPED_TRACE(shader.name);
        const zrAssembleResult result = compiler->Assemble(shader.text, std::strlen(shader.text));
        ASSERT_FALSE(result.result.isFailure()) << fmt::format("{:X}", result.result) << result.message.value_or("");
        const auto bytes = result.code.bytes();
        // Two tokens at least, so that the version and the end token are different ones; the test
        // stops here rather than read past the end.
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.size() % 4, 0u);
        EXPECT_EQ(token(bytes, 0), shader.versionToken);
        // With 32 bytes this reads token 7, the last.
        EXPECT_EQ(token(bytes, bytes.size() / 4 - 1), 0x0000FFFFu);  // the end token
    }

    const char* broken = "vs_2_0\nmov oPos, v0, v1, v2\nfrobnicate r0\n";
    const zrAssembleResult failed = compiler->Assemble(broken, std::strlen(broken));
    EXPECT_TRUE(failed.result.isFailure());
    ASSERT_TRUE(failed.message.has_value());
    EXPECT_FALSE(failed.message->empty());
    // On failure a returned code blob is released at once and never reaches the result.
    EXPECT_EQ(failed.code.data, nullptr);
}

TEST(ShaderCompilerBinding, TheProgramEmbedsWhatTheCompilerReturned) {
    TestDirectory directory("shader-wine");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());

    std::vector<std::string> arguments = {"zrShaderAssembler"};
    for (const auto& shader : kShaders) {
        // The same name serves for the source file and as the argument, so the header becomes that
        // name with ".h".
        directory.write(std::string("ShaderSrc/") + shader.name + ".inl", shader.text);
        arguments.push_back(shader.name);
    }
    // The first two lines are valid, so the error belongs to the third.
    const char* broken = "ps_2_0\ndcl t0.xy\nnot_an_instruction r0, t0\n";
    directory.write("ShaderSrc/ps_Broken.inl", broken);
    arguments.push_back("ps_Broken");

    std::ostringstream out;
    std::ostringstream err;
    const int code = runShaderAssembler(arguments, openShaderCompiler, out, err);
    // Changed back before the checks, because a failing ASSERT returns from the test at once.
    std::filesystem::current_path(previous);

    // One broken shader is enough for this code, though the others succeed.
    EXPECT_EQ(code, 1);
    auto compiler = openShaderCompiler();
    for (const auto& shader : kShaders) {
        SCOPED_TRACE(shader.name);
        // Assembled again with a compiler of its own, so the header is compared with what the
        // library returns and not with stored bytes.
        const zrAssembleResult expected = compiler->Assemble(shader.text, std::strlen(shader.text));
        ASSERT_FALSE(expected.result.isFailure());
        EXPECT_EQ(directory.read(std::string(shader.name) + ".h"),
                  formatShaderHeader(shader.name, std::string("ShaderSrc/") + shader.name + ".inl",
                                     expected.code.bytes()));
    }

    const zrAssembleResult failure = compiler->Assemble(broken, std::strlen(broken));
    ASSERT_TRUE(failure.result.isFailure());
    const std::string separator = "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\n";
    // Comparing the whole stream also shows that the good shaders reported nothing.
    EXPECT_EQ(err.str(), separator + fmt::format("Error compiling shader: {}\n{}\n", failure.result,
                                                 failure.message.value_or("Unspecified")) +
                             separator);
    // The assembler's own message, which points at the broken third line.
    EXPECT_NE(failure.message.value_or("").find('3'), std::string::npos) << *failure.message;
    EXPECT_EQ(directory.read("ps_Broken.h"), "");
}
