/*
 * Checks the argument definitions, the choice of path for whole command lines, and the settings
 * taken from options and environment. Most tests run a table of cases through chooseCrashStart or
 * completeCrashSettings; a map stands in for the environment, so no variable of the test process
 * matters.
 */
#include "crash_start.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(CrashStart, ArgumentDefinitions) {
    const std::vector<zrArgDef> definitions = crashHandlerArguments();
    ASSERT_EQ(definitions.size(), 2u);
    // The required and the string bit together. The flag below has the value 0, so both constants
    // that "force" combines are 0 and cannot be tested for with a bitwise and.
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
    // "-fo" shows that a shortened option name is accepted. A lone "-force" still reports the
    // missing link name, yet opens the forced dialog. With "a" and "b" the parse itself fails, so
    // not even the first is used as a link. "Kel/Crash" parses well but is no usable name under
    // the Posix rules, which gives a manual start without an error; the Windows rules accept a
    // slash. The second "-bogus" fails because the first already took the only positional place.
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
        // The cases have no names, so a failure is told apart by its printed arguments.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const zrCrashStart start = chooseCrashStart(c.arguments, c.rules);
        EXPECT_EQ(start.path, c.path);
        EXPECT_EQ(start.linkName, c.linkName);
        EXPECT_EQ(start.parserError, c.parserError);
    }
}

TEST(CrashStart, SemaphoreNames) {
    // The client has to open the same two names, so a change of either suffix breaks the handshake
    // between the processes.
    EXPECT_EQ(notifySemaphoreName("abc"), "abc-CrashNotify");
    EXPECT_EQ(handledSemaphoreName("abc"), "abc-CrashHandled");
}

}  // namespace

namespace {

TEST(CrashStart, FarmOptionsFollowTheSpecifiedDefinitions) {
    // The first two must stay as crashHandlerArguments gives them; the further options come
    // behind.
    const std::vector<zrArgDef> definitions = crashHandlerArgumentsWithFarmOptions();
    ASSERT_EQ(definitions.size(), 5u);
    EXPECT_EQ(definitions[0].name, "file");
    EXPECT_EQ(definitions[1].name, "force");
    EXPECT_EQ(definitions[2].name, "no-dialog");
    EXPECT_EQ(definitions[3].name, "report-dir");
    EXPECT_EQ(definitions[4].name, "upload");
}

TEST(CrashStart, FarmOptionsOnTheCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        zrCrashStartPath path;
        std::string linkName;
        zrCrashSettings settings;
    };
    using enum zrCrashStartPath;
    // A flag takes no value, so "Link" behind "--no-dialog" is still the link name, while
    // "-report-dir" takes the argument that follows it. One dash and two work alike. The last case
    // has no link name and shows that the settings are filled on the forced path as well.
    const Case cases[] = {
        {{"KelCrashHandler", "Link", "--no-dialog"}, Link, "Link", {true, "", ""}},
        {{"KelCrashHandler", "--no-dialog", "Link"}, Link, "Link", {true, "", ""}},
        {{"KelCrashHandler", "Link", "--report-dir", "/farm/reports"}, Link, "Link", {false, "/farm/reports", ""}},
        {{"KelCrashHandler", "-report-dir", "C:\\Reports", "Link"}, Link, "Link", {false, "C:\\Reports", ""}},
        {{"KelCrashHandler", "Link", "--upload", "http://127.0.0.1:8080/submit"},
         Link,
         "Link",
         {false, "", "http://127.0.0.1:8080/submit"}},
        {{"KelCrashHandler", "-force", "-no-dialog"}, ForcedDialog, "", {true, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const zrCrashStart start = chooseCrashStart(c.arguments, zrLinkNameRules::Posix);
        // The parser error is left out of the comparison: the forced case carries
        // kArgMissingRequired, the others none.
        EXPECT_EQ(start.path, c.path);
        EXPECT_EQ(start.linkName, c.linkName);
        EXPECT_EQ(start.settings.noDialog, c.settings.noDialog);
        EXPECT_EQ(start.settings.reportDirectory, c.settings.reportDirectory);
        EXPECT_EQ(start.settings.uploadUrl, c.settings.uploadUrl);
    }
}

// The command line wins over the environment; no display means no dialog.
TEST(CrashStart, SettingsFromTheEnvironment) {
    struct Case {
        const char* name;
        zrCrashSettings given;
        std::map<std::string, std::string> environment;
        bool hasDisplay;
        zrCrashSettings expected;
    };
    // With nothing set the directory stays empty; the log directory is not filled in at this
    // stage. The dialog variable counts as unset when it is empty or "0". In the last case both
    // sources name a directory and a server, and the given values must survive.
    const Case cases[] = {
        {"nothing set", {}, {}, true, {false, "", ""}},
        {"no display", {}, {}, false, {true, "", ""}},
        {"variable set", {}, {{"ZR_CRASH_NO_DIALOG", "1"}}, true, {true, "", ""}},
        {"variable zero", {}, {{"ZR_CRASH_NO_DIALOG", "0"}}, true, {false, "", ""}},
        {"variable empty", {}, {{"ZR_CRASH_NO_DIALOG", ""}}, true, {false, "", ""}},
        {"directory and server",
         {},
         {{"ZR_CRASH_REPORT_DIR", "/r"}, {"ZR_CRASH_UPLOAD_URL", "http://127.0.0.1/u"}},
         true,
         {false, "/r", "http://127.0.0.1/u"}},
        {"command line first",
         {false, "/given", "http://127.0.0.1/given"},
         {{"ZR_CRASH_REPORT_DIR", "/r"}, {"ZR_CRASH_UPLOAD_URL", "http://127.0.0.1/u"}},
         true,
         {false, "/given", "http://127.0.0.1/given"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tells an unknown variable from one set to an empty string, as the "variable empty" case
        // needs. Both must come out the same.
        const auto lookup = [&c](const char* name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        };
        const zrCrashSettings settings = completeCrashSettings(c.given, lookup, c.hasDisplay);
        EXPECT_EQ(settings.noDialog, c.expected.noDialog);
        EXPECT_EQ(settings.reportDirectory, c.expected.reportDirectory);
        EXPECT_EQ(settings.uploadUrl, c.expected.uploadUrl);
    }
}

}  // namespace
