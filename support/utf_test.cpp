#include "utf.h"

#include <gtest/gtest.h>

struct UtfCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

TEST(Utf, ConvertsBothWaysAndReplacesMalformedSequences) {
    const UtfCase roundTrips[] = {
        {"empty", "", u""},
        {"ascii", "ShaderSrc/vs_X.inl", u"ShaderSrc/vs_X.inl"},
        {"two-byte", "Gr\xC3\xBC\xC3\x9F", u"Gr\u00FC\u00DF"},
        {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        {"surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : roundTrips) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
    }

    EXPECT_EQ(utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(utf8ToUtf16("a\xC3"), u"a\uFFFD");
    const char16_t loneHigh[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(utf16ToUtf8(loneHigh), "a\xEF\xBF\xBD" "b");
    const char16_t loneLow[] = {0xDC00, 0};
    EXPECT_EQ(utf16ToUtf8(loneLow), "\xEF\xBF\xBD");
}
