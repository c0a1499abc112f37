#include "analysis/display_filter.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayFilter, Parses) { EXPECT_NO_THROW(DisplayFilter::parse(u"c2s")); }

}  // namespace
