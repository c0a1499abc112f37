#include "crash_start.h"

#include <gtest/gtest.h>

namespace {

TEST(CrashStart, ArgumentDefinitions) {
    const std::vector<zrArgDef> definitions = crashHandlerArguments();
    ASSERT_EQ(definitions.size(), 2u);
    EXPECT_EQ(definitions[0].flags, 0x42u);
    EXPECT_EQ(definitions[0].name, "file");
    EXPECT_EQ(definitions[0].id, 0u);
    EXPECT_EQ(definitions[1].flags, 0u);
    EXPECT_EQ(definitions[1].name, "force");
    EXPECT_EQ(definitions[1].id, 1u);
}

TEST(CrashStart, PicksThePath) {
    struct Case {
        std::vector<std::string> arguments;
        zrLinkNameRules rules;
        zrCrashStartPath path;
        std::string linkName;
        int parserError;
    };
    constexpr auto posix = zrLinkNameRules::Posix;
    constexpr auto windows = zrLinkNameRules::Windows;
    using enum zrCrashStartPath;
    const Case cases[] = {
        {{"KelCrashHandler"}, posix, ManualStart, "", kArgMissingRequired},
        {{"KelCrashHandler", "KelLive-Crash-1234"}, posix, Link, "KelLive-Crash-1234", kArgNoError},
        {{"KelCrashHandler", "-force"}, posix, ForcedDialog, "", kArgMissingRequired},
        {{"KelCrashHandler", "/force"}, windows, ForcedDialog, "", kArgMissingRequired},
        {{"KelCrashHandler", "-fo"}, posix, ForcedDialog, "", kArgMissingRequired},
        {{"KelCrashHandler", "-force=false"}, posix, ManualStart, "", kArgMissingRequired},
        {{"KelCrashHandler", "abc", "-force"}, posix, Link, "abc", kArgNoError},
        {{"KelCrashHandler", "a", "b"}, posix, ManualStart, "", kArgTooManyPositional},
        // An option that names no definition is taken as the link name.
        {{"KelCrashHandler", "-bogus"}, posix, Link, "-bogus", kArgNoError},
        {{"KelCrashHandler", "-bogus", "-bogus"}, posix, ManualStart, "", kArgUnknownOption},
        {{"KelCrashHandler", "Local\\Kel/Crash"}, windows, Link, "Local\\Kel/Crash", kArgNoError},
        {{"KelCrashHandler", "Kel/Crash"}, posix, ManualStart, "", kArgNoError},
        {{"KelCrashHandler", "Kel/Crash", "-force"}, posix, ForcedDialog, "", kArgNoError},
        {{"KelCrashHandler", ""}, posix, ManualStart, "", kArgNoError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const zrCrashStart start = chooseCrashStart(c.arguments, c.rules);
        EXPECT_EQ(start.path, c.path);
        EXPECT_EQ(start.linkName, c.linkName);
        EXPECT_EQ(start.parserError, c.parserError);
    }
}

TEST(CrashStart, SemaphoreNames) {
    EXPECT_EQ(notifySemaphoreName("abc"), "abc-CrashNotify");
    EXPECT_EQ(handledSemaphoreName("abc"), "abc-CrashHandled");
}

}  // namespace
