#include "result_code.h"

#include <gtest/gtest.h>

struct ErrorCase {
    uint32_t error;
    uint32_t resultCode;
};

TEST(ResultCode, FromPlatformError) {
    const ErrorCase cases[] = {
        {5, 0x80070005},          {0, 0},
        {2, 0x80070002},          {0x12345, 0x80072345},
        {0x80004005, 0x80004005}, {0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(resultCodeFromError(c.error).value, c.resultCode);
    }
    EXPECT_TRUE(qmResultCode{0x80070005}.isFailure());
    EXPECT_FALSE(qmResultCode{1}.isFailure());
}

TEST(ResultCode, TextOfACodeWithoutDescription) {
    const qmResultCode unknown{0xA0B1C2D3};
    ASSERT_FALSE(systemResultCodeDescription(unknown).has_value());
    EXPECT_EQ(fmt::format("{}", unknown), "unknown HRRESULT 0xa0b1c2d3");
    EXPECT_EQ(fmt::format("{:x}", unknown), "unknown HRRESULT 0xa0b1c2d3");
    EXPECT_EQ(fmt::format("{:X}", unknown), "unknown HRRESULT 0xA0B1C2D3");
    EXPECT_EQ(fmt::format("[{}]", qmResultCode{0x2A00F}), "[unknown HRRESULT 0x2a00f]");
}

TEST(ResultCode, TextOfASystemErrorIsTheSystemsDescription) {
    const qmResultCode accessDenied = resultCodeFromError(5);
    const auto description = systemResultCodeDescription(accessDenied);
    ASSERT_TRUE(description.has_value());
    EXPECT_FALSE(description->empty());
    EXPECT_EQ(fmt::format("{}", accessDenied), *description);
    EXPECT_EQ(fmt::format("{:X}", accessDenied), *description);
    EXPECT_EQ(fmt::format("failed: {}", accessDenied), "failed: " + *description);
    EXPECT_TRUE(systemResultCodeDescription(qmResultCode{0}).has_value());
}
