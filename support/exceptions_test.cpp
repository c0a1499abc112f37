#include "exceptions.h"

#include <gtest/gtest.h>

#include <string>

TEST(Exceptions, OSExceptionNamesItsKindAndParameter) {
    try {
        throw qmOSException();
    } catch (const qmException& error) {
        EXPECT_STREQ(error.what(), "kOS_qmError (-1)");
        EXPECT_EQ(error.kind(), kOS_qmError);
        EXPECT_EQ(error.parameter(), -1);
    }
}

TEST(Exceptions, KindNamesAndMessageBuffer) {
    const char* names[] = {"kNo_qmError", "kNilParam_qmError", "kBadParam_qmError", "kInternal_qmError",
                           "kOS_qmError"};
    for (int32_t kind = 0; kind < 5; ++kind)
        EXPECT_STREQ(errorKindName(kind), names[kind]);
    EXPECT_STREQ(errorKindName(5), "");
    EXPECT_STREQ(errorKindName(-1), "");

    const std::string longText(100, 'x');
    qmException error(kBadParam_qmError, 7, longText.c_str());
    EXPECT_EQ(std::string(error.what()), std::string(63, 'x'));

    qmException copy = error;
    EXPECT_STREQ(copy.what(), error.what());
    EXPECT_EQ(copy.kind(), kBadParam_qmError);
    EXPECT_EQ(copy.parameter(), 7);
}
