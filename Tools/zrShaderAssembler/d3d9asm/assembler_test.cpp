#include "d3d9asm.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "corpus.h"

namespace d3d9asm {
namespace {

using testing::tokensText;

struct CodeCase {
    const char* source;
    const char* tokens;
};

// Encodings D3DAssemble produced for these sources under Wine.
constexpr CodeCase kCodeCases[] = {
    {"vs_1_1\nmov oPos, v0\n", "fffe0101 00000001 c00f0000 90e40000 0000ffff"},
    {"vs.1.1\nmov r0, r1", "fffe0101 00000001 800f0000 80e40001 0000ffff"},
    {"ps.2.x\nmov r0, r1", "ffff0201 02000001 800f0000 80e40001 0000ffff"},
    // Relative addressing: a bit in shader model 1, an extra token from 2.0 on.
    {"vs_1_1\nmov r0, c[a0.x + 3]", "fffe0101 00000001 800f0000 a0e42003 0000ffff"},
    {"vs_2_0\nmov r0, c3[a0.x+2]", "fffe0200 03000001 800f0000 a0e42005 b0000000 0000ffff"},
    // A constant index is folded into the register number: no relative bit.
    {"vs_1_1\nmov r0, c4[2]", "fffe0101 00000001 800f0000 a0e40006 0000ffff"},
    {"vs_2_0\nmov r0, c[2 + 10 + 12]", "fffe0200 02000001 800f0000 a0e40018 0000ffff"},
    {"vs_2_0\nmov r0, -c[5 - 2 + -1].x", "fffe0200 02000001 800f0000 a1000002 0000ffff"},
    {"vs_3_0\nmov o[3], r1[2]", "fffe0300 02000001 e00f0003 80e40003 0000ffff"},
    {"vs_2_0\nmova a0[0], r0", "fffe0200 0200002e b00f0000 80e40000 0000ffff"},
    // Relatively addressed inputs and outputs are held to no register count.
    {"vs_3_0\nmov o[a0.x + 12], r0", "fffe0300 03000001 e00f200c b0000000 80e40000 0000ffff"},
    {"ps_3_0\nmov r0, v[aL + 10]", "ffff0300 03000001 800f0000 90e4200a f0e40800 0000ffff"},
    // Index terms are summed in single precision and truncated to 64 bits.
    {"vs_2_0\nmov r0, c[16777216 + 1 - 1]", "fffe0200 02000001 800f0000 a0e407ff 0000ffff"},
    {"vs_2_0\nmov r0, c[a0.x + 3000000000]", "fffe0200 03000001 800f0000 a0e42600 b0000000 0000ffff"},
    // Register numbers stop at 2147483647.
    {"vs_2_0\nmov r0, c2147483648", "fffe0200 02000001 800f0000 a0e407ff 0000ffff"},
    // Declarations first, then float, bool and integer constants, then code.
    {"vs_2_0\ndefi i0, 1, 2, 3, 4\ndefb b0, true\nmov r0, v0\ndef c1, 1, 1, 1, 1\ndcl_texcoord0 v1\n",
     "fffe0200 0200001f 80000005 900f0001 05000051 a00f0001 3f800000 3f800000 3f800000 3f800000 "
     "0200002f e00f0800 00000001 05000030 f00f0000 00000001 00000002 00000003 00000004 "
     "02000001 800f0000 90e40000 0000ffff"},
    // Pixel shaders 2.0 put samplers before constants.
    {"ps_2_0\ndef c0, 1, 2, 3, 4\ndcl_2d s0\ndcl t0.xy\n",
     "ffff0200 0200001f 80000000 b0030000 0200001f 90000000 a00f0800 "
     "05000051 a00f0000 3f800000 40000000 40400000 40800000 0000ffff"},
    {"ps_1_4\ntexld r0, t0\nphase\nmov r0, r0_x2\n+mov r0.a, r0_bx2\n",
     "ffff0104 00000042 800f0000 b0e40000 0000fffd 00000001 800f0000 87e40000 40000001 80080000 84e40000 0000ffff"},
    {"vs_2_x\n(!p0.y) add r0, r1, r2\nif_ne r0.x, r1.y\nendif",
     "fffe0201 14000002 800f0000 bd551000 80e40001 80e40002 02050029 80000000 80550001 0000002b 0000ffff"},
    // defi goes through single precision: 2147483647 is out of range.
    {"vs_2_0\ndefi i0, -1, 2147483647, 7, 0", "fffe0200 05000030 f00f0000 ffffffff 80000000 00000007 00000000 0000ffff"},
    {"vs_1_1\r\nmov r0, r1 ; comment\r\n", "fffe0101 00000001 800f0000 80e40001 0000ffff"},
};

TEST(D3D9Asm, WritesD3DAssemblesByteCode) {
    for (const auto& c : kCodeCases) {
        SCOPED_TRACE(c.source);
        Result result = assemble(c.source);
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.hresult, 0u);
        EXPECT_EQ(tokensText(result.code), c.tokens);
    }
}

struct ErrorCase {
    const char* source;
    uint32_t hresult;
    const char* message;
};

// Checks of a finished instruction name the line of the token after it, as
// D3DAssemble does; the source always ends with one more line than it shows.
constexpr ErrorCase kErrorCases[] = {
    {"", kInvalidSource, "Line 2: Error \"syntax error\" from bison\n"},
    {"vs_1_1\nmov r0, r1, r2\n", kInvalidSource, "Line 4: Wrong number of source registers\n"},
    {"vs_1_1\nmov r0, r1, r2\nmov r0, r1", kInvalidSource, "Line 3: Wrong number of source registers\n"},
    {"vs_1_1\nmov r12, r0\n", kInvalidSource, "Line 4: Destination register r12 not supported in VS 1\n"},
    {"ps_1_1\nmov r0, t4\n", kInvalidSource, "Line 4: Source register t4 not supported in <== PS 1.3\n"},
    {"vs_2_0\nmov r0.wx, r1\n", kInvalidSource, "Line 2: Invalid writemask specified\n"},
    {"ps_2_0\nmov r0, r1.xyzwx\n", kInvalidSource, "Line 4: Invalid swizzle\n"},
    {"ps_2_0\nmov r0, r1_abs\n", kInvalidSource,
     "Line 4: Source modifier BWRITERSPSM_ABS not supported in this shader version\n"},
    {"vs_1_1\nfoo r0, r1\n", kInvalidSource, "Line 2: Unexpected input f\nLine 2: Error \"syntax error\" from bison\n"},
    {"vs_2_0\ndefi i0, 1.5, 2, 3, 4\n", kInvalidSource, "Line 2: Unexpected float 1.500000\n"},
    // A float is reported as read, before what follows it, without its sign.
    {"vs_2_0\ndefi i0, -1.5 @, 2, 3, 4\n", kInvalidSource,
     "Line 2: Unexpected float 1.500000\nLine 2: Unexpected input @\n"},
    {"vs_2_0\nmov r0, c[aL + 3.4]\n", kInvalidSource, "Line 2: Unexpected float 3.400000\n"},
    {"vs_2_0\nmov r0, c[-3.5 @]\n", kInvalidSource, "Line 2: Unexpected float 3.500000\nLine 2: Unexpected input @\n"},
    {"ps_1_1\nmov r0, c[4.5 + 4.5]\n", kInvalidSource,
     "Line 2: Unexpected float 4.500000\nLine 2: Unexpected float 4.500000\n"
     "Line 4: Source register c9 not supported in <== PS 1.3\n"},
    // Constant indexes meet the model's register counts; messages name the final register.
    {"ps_1_1\nmov r0, c[8]\n", kInvalidSource, "Line 4: Source register c8 not supported in <== PS 1.3\n"},
    {"vs_1_1\nmov r0, v[16]\n", kInvalidSource, "Line 4: Source register v16 not supported in VS 1\n"},
    {"vs_2_0\nmov r0, c[-1]\n", kInvalidSource, "Line 4: Source register c4294967295 not supported in VS 2\n"},
    {"vs_2_0\nmov oPos[3], r0\n", kInvalidSource,
     "Line 4: Destination register Unexpected RASTOUT not supported in VS 2.0\n"},
    {"ps_3_0\nmov r0, vPos[2]\n", kInvalidSource,
     "Line 4: Source register unexpected misctype not supported in PS 3.0\n"},
    {"ps_1_4\nmov r0, 1 - r7\n", kInvalidSource, "Line 4: Source register 1 - r7 not supported in PS 1.4\n"},
    {"vs_3_0\nmov r40[a0.x], r0\n", kInvalidSource,
     "Line 4: Destination register r40[a0.x] not supported in VS 3.0\n"},
    // Forms of brackets the grammar refuses.
    {"vs_2_0\nmov r0, c[a0.x - 1]\n", kInvalidSource, "Line 2: Error \"syntax error\" from bison\n"},
    {"vs_2_0\nmov r0, c[5 a0.x]\n", kInvalidSource, "Line 2: Error \"syntax error\" from bison\n"},
    {"vs_2_0\nmov r0, c[a0.x + 1 + aL]\n", kInvalidSource, "Line 2: Error \"syntax error\" from bison\n"},
    {"vs_2_0\nmov r0, !c[1]\n", kInvalidSource, "Line 2: Error \"syntax error\" from bison\n"},
    {"vs_2_0\nmova a0[0].x, r0\n", kInvalidSource, "Line 2: Error \"syntax error\" from bison\n"},
    {"vs_2_0\ndcl_position v[2]\n", kInvalidSource, "Line 2: Error \"syntax error\" from bison\n"},
    {"vs_2_0\ndef c0[a0.x], 1, 2, 3, 4\n", kInvalidSource, "Line 2: Error \"syntax error\" from bison\n"},
    {"vs_2_0\nsincos r0, r1\n", kInvalidSource, "Line 4: sincos (vs 2) has an incorrect number of source registers\n"},
    {"ps_1_1\ndcl t0\n", kInvalidSource, "Line 4: Input declaration unsupported in this shader version\n"},
    // An instruction modifier after a source register ends the sources: the
    // instruction is checked, with those it has, before the syntax error.
    {"vs_2_0\nadd r0, r1_sat, c0\n", kInvalidSource,
     "Line 2: Wrong number of source registers\nLine 2: Error \"syntax error\" from bison\n"},
    {"ps_2_0\nmul r0, r1 _pp, t0\n", kInvalidSource,
     "Line 2: Wrong number of source registers\nLine 2: Error \"syntax error\" from bison\n"},
    {"ps_1_4\nmad r0, r1_x4, r2, r3\n", kInvalidSource,
     "Line 2: Wrong number of source registers\nLine 2: Error \"syntax error\" from bison\n"},
    {"vs_3_0\nmad r0, r1, r2_d2, r3\n", kInvalidSource,
     "Line 2: Wrong number of source registers\nLine 2: Error \"syntax error\" from bison\n"},
    {"vs_2_0\nadd r0, c[a0.x]_sat, c0\n", kInvalidSource,
     "Line 2: Wrong number of source registers\nLine 2: Error \"syntax error\" from bison\n"},
    {"vs_2_0\nadd r0, r1, c0_sat, c1\n", kInvalidSource, "Line 2: Error \"syntax error\" from bison\n"},
    {"ps_2_0\nmov r0, c99_sat\n", kInvalidSource,
     "Line 2: Source register c99 not supported in PS 2.0\nLine 2: Error \"syntax error\" from bison\n"},
    // The model's writer refuses the instruction without a message.
    {"ps_1_1\nrcp r0, r1\n", kInvalidSource, ""},
    {"ps_3_0\nmov r0, v[a0.x + 10]\n", kInvalidSource, ""},
    {"vs_1_1\n#include \"x.h\"\n", kPreprocessorFailure, "<anonymous>:2:1: E4002: Failed to open \"x.h\".\n"},
};

TEST(D3D9Asm, RejectsWhatD3DAssembleRejectsWithItsMessage) {
    for (const auto& c : kErrorCases) {
        SCOPED_TRACE(c.source);
        Result result = assemble(c.source);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.hresult, c.hresult);
        EXPECT_TRUE(result.code.empty());
        EXPECT_EQ(result.message, c.message);
    }
}

// A register D3DAssemble names "not a valid destination" leaves it writing
// whatever its previous run left behind; the native assembler refuses it.
TEST(D3D9Asm, RefusesConstantRegistersAsDestinations) {
    Result result = assemble("vs_1_1\nmov c4, r0\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Line 2: Register c4 is not a valid destination register\n");
}

// D3DAssemble passes over NUL bytes like blanks, even inside the source.
TEST(D3D9Asm, NulBytesCountAsBlanks) {
    Result result = assemble(std::string("vs_1_1\0\nmov r0,\0 v0\n", 21));
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(tokensText(result.code), "fffe0101 00000001 800f0000 90e40000 0000ffff");
}

// Malformed input of any kind gives a result: bytes that are not text,
// unbalanced brackets, huge numbers, very long lines, a NUL in the middle.
TEST(D3D9Asm, SurvivesMalformedInput) {
    const std::string inputs[] = {
        "vs_2_0\nmov r0, c[[[[a0.x\n",
        "vs_2_0\nmov r99999999999999999999, c99999999999999999999\n",
        "vs_2_0\ndef c0, 1e999999, 99999999999999999999999999999999999999999.0, -0, 0\n",
        "vs_2_0\n" + std::string(100000, 'x') + "\n",
        "ps_1_4\n" + std::string(5000, '(') + "\n",
        "#define A(x) A(x) A(x)\nvs_1_1\nA(A(A(A(1))))\n",
        "\xff\xfe\x00\x01vs_1_1",
    };
    for (const auto& input : inputs) {
        Result result = assemble(input);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.hresult, 0u);
    }
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        std::string noise = "ps_2_0\n";
        int length = static_cast<int>(random() % 200);
        for (int k = 0; k < length; ++k) noise += static_cast<char>(random() % 128);
        Result result = assemble(noise);
        EXPECT_EQ(result.ok, result.hresult == 0);
    }
}

}  // namespace
}  // namespace d3d9asm
