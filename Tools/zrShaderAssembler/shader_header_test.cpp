/*
 * Tests the text formatShaderHeader produces. The banner is cut off and checked on its own, so
 * that the rest can be compared character by character with an expected body in which only the
 * byte rows vary.
 */
#include "shader_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// The text after the banner, which is a comment followed by an empty line.
std::string afterBanner(const std::string& header) {
    const auto end = header.find("*/\n\n");
    EXPECT_EQ(header.rfind("/*", 0), 0u);
    EXPECT_NE(end, std::string::npos);
    // The four characters skipped are the comment's end and the two newlines.
    return header.substr(end + 4);
}

// The rows come with their indentation and line ends; an empty string leaves an array without
// elements.
std::string expectedBody(const std::string& rows) {
    return "#ifndef vs_X_inc\n"
           "#define vs_X_inc\n"
           "\n"
           "static const uint8_t vs_XCodes[] = {\n" +
           rows +
           "};\n"
           "\n"
           "static const zrShaderDecl vs_XDecl(\"ShaderSrc/vs_X.inl\", vs_X, sizeof(vs_XCodes), vs_XCodes);\n"
           "\n"
           "static const zrShaderRegister vs_XRegister(&vs_XDecl);\n"
           "\n"
           "#endif // vs_X_inc\n";
}
}  // namespace

TEST(ShaderHeader, BytesAsRowsOfFour) {
    struct HeaderCase {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string rows;
    };
    // Five bytes make two rows, the second filled up with three zeros, so sizeof in the generated
    // header counts eight.
    const HeaderCase cases[] = {
        {"eight bytes", {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0},
         "    0x01, 0x02, 0x03, 0x04,\n    0xa0, 0xb0, 0xc0, 0xd0,\n"},
        {"empty", {}, ""},
        {"four bytes", {0x0A, 0x00, 0xFF, 0x10}, "    0x0a, 0x00, 0xff, 0x10,\n"},
        {"short last row", {0x01, 0x02, 0x03, 0x04, 0x05}, "    0x01, 0x02, 0x03, 0x04,\n    0x05, 0x00, 0x00, 0x00,\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string header = formatShaderHeader("vs_X", "ShaderSrc/vs_X.inl", c.bytes);
        EXPECT_EQ(afterBanner(header), expectedBody(c.rows));
        // Lines end in a bare LF on every platform.
        EXPECT_EQ(header.find('\r'), std::string::npos);
    }
}

TEST(ShaderHeader, BannerIsALicenceComment) {
    const std::string header = formatShaderHeader("ps_Y", "ShaderSrc/sub/ps_Y.inl", {});
    const std::string banner = header.substr(0, header.find("*/\n\n") + 4);
    EXPECT_NE(banner.find("zrShaderAssembler"), std::string::npos);
    EXPECT_NE(banner.find("licence"), std::string::npos);
    EXPECT_EQ(banner.find("*/"), banner.size() - 4);  // one comment, closed once
    // The declaration keeps the source path with its directory, while the identifiers use the base
    // name.
    EXPECT_NE(header.find("static const zrShaderDecl ps_YDecl(\"ShaderSrc/sub/ps_Y.inl\", ps_Y, sizeof(ps_YCodes), "
                          "ps_YCodes);\n"),
              std::string::npos);
}
