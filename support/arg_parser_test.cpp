#include "arg_parser.h"

#include <gtest/gtest.h>

namespace {
constexpr uint64_t kFileId = 0;
constexpr uint64_t kForceId = 1;

// The crash handler's two arguments.
std::vector<zrArgDef> crashHandlerDefinitions() {
    return {{kArgRequired | kArgString, "file", kFileId}, {kArgFlagged | kArgBool, "force", kForceId}};
}

struct ParseCase {
    std::vector<std::string> arguments;  // after the program name
    bool succeeds;
    int error;
    bool force;
    bool forceSupplied;
    std::string file;
    size_t positional;
};
}  // namespace

TEST(ArgParser, CrashHandlerArguments) {
    const ParseCase cases[] = {
        {{"-force"}, true, 0, true, true, "", 0},
        {{"/force"}, true, 0, true, true, "", 0},
        {{"--force"}, true, 0, true, true, "", 0},
        {{"-FORCE"}, true, 0, true, true, "", 0},
        {{"-f"}, true, 0, true, true, "", 0},
        {{"-forc"}, true, 0, true, true, "", 0},
        {{"-force=false"}, true, 0, false, true, "", 0},
        {{"-force:false"}, true, 0, false, true, "", 0},
        {{"-force=TRUE"}, true, 0, true, true, "", 0},
        {{"-force=maybe"}, true, 2, false, true, "", 0},
        {{"link"}, true, 0, false, false, "link", 1},
        {{"link", "-force"}, true, 0, true, true, "link", 1},
        {{"link", "second"}, false, 4, false, false, "link", 1},
        {{"-file=x"}, true, 1, false, false, "-file=x", 1},
        {{"-bogus"}, true, 1, false, false, "-bogus", 1},
        {{}, true, 0, false, false, "", 0},
        {{"-"}, true, 0, false, false, "-", 1},
        {{"-force", "-force=false"}, true, 0, false, true, "", 0},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& argument : c.arguments)
            trace += argument + " ";
        SCOPED_TRACE(trace);
        zrArgParser parser(crashHandlerDefinitions());
        zrArgParseState state;
        std::vector<std::string> arguments = {"KelCrashHandler.exe"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(parser.Parse(state, arguments), c.succeeds);
        EXPECT_EQ(parser.LastError(), c.error);
        EXPECT_EQ(parser.Find(kForceId)->boolValue, c.force);
        EXPECT_EQ(parser.Find(kForceId)->supplied, c.forceSupplied);
        EXPECT_EQ(parser.Find(kFileId)->stringValue, c.file);
        EXPECT_EQ(state.positionalCount, c.positional);
        EXPECT_EQ(parser.ProgramName(), "KelCrashHandler.exe");
    }
}

TEST(ArgParser, LookupAndCallerSetError) {
    zrArgParser parser(crashHandlerDefinitions());
    EXPECT_EQ(parser.Find(99), nullptr);
    EXPECT_EQ(parser.RequiredCount(), 1u);
    zrArgParseState state;
    ASSERT_TRUE(parser.Parse(state, {"KelCrashHandler.exe"}));
    EXPECT_LT(state.positionalCount, parser.RequiredCount());
    parser.SetLastError(kArgMissingRequired);
    EXPECT_EQ(parser.LastError(), 3);
}

TEST(ArgParser, TypedValuesAndOptionForms) {
    enum : uint64_t { kCount, kSize, kScale, kName, kQuiet, kVerbose, kMode, kMore, kOut };
    const std::vector<zrArgDef> definitions = {
        {kArgFlagged | kArgInt, "count", kCount},
        {kArgFlagged | kArgUint, "size", kSize},
        {kArgFlagged | kArgFloat, "scale", kScale},
        {kArgFlagged | kArgString, "name", kName},
        {kArgFlagged | kArgBool | kArgBoolClears, "quiet", kQuiet},
        {kArgFlagged | kArgBool, "Verbose", kVerbose},
        {kArgFlagged | kArgString | kArgCaseSensitive, "Mode", kMode},
        {kArgOptional | kArgString, "more", kMore},
        {kArgRequired | kArgString, "out", kOut},
    };
    zrArgParser parser(definitions);
    EXPECT_TRUE(parser.Find(kQuiet)->boolValue);  // cleared by its option, so true by default
    EXPECT_FALSE(parser.Find(kVerbose)->boolValue);

    zrArgParseState state;
    ASSERT_TRUE(parser.Parse(state, {"tool", "-count=0x1F", "/size:42", "-scale", "2.5", "-nameAlice", "-quiet",
                                     "-mode=wrong", "first", "-Mode:right"}));
    EXPECT_EQ(parser.Find(kCount)->intValue, 31);
    EXPECT_EQ(parser.Find(kSize)->uintValue, 42u);
    EXPECT_FLOAT_EQ(parser.Find(kScale)->floatValue, 2.5f);
    EXPECT_EQ(parser.Find(kName)->stringValue, "Alice");
    EXPECT_FALSE(parser.Find(kQuiet)->boolValue);
    EXPECT_EQ(parser.Find(kMode)->stringValue, "right");
    // "-mode=wrong" does not match the case-sensitive name and falls through
    // as the first positional argument, which is the required one.
    EXPECT_EQ(parser.Find(kOut)->stringValue, "-mode=wrong");
    EXPECT_EQ(parser.Find(kMore)->stringValue, "first");
    EXPECT_EQ(parser.LastError(), kArgUnknownOption);
    EXPECT_FALSE(parser.Parse(state, {"third"}));  // the state is carried between calls
    EXPECT_EQ(parser.LastError(), kArgUnknownOption);  // the earlier error stays
}

TEST(ArgParser, NumbersAsTheCLibraryReadsThem) {
    struct NumberCase {
        const char* text;
        int32_t intValue;
        uint32_t uintValue;
    };
    const NumberCase cases[] = {{"010", 8, 10}, {"0x10", 16, 0}, {"-5", -5, static_cast<uint32_t>(-5)},
                                {"abc", 0, 0},  {"12abc", 12, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        zrArgParser parser({{kArgFlagged | kArgInt, "i", 0}, {kArgFlagged | kArgUint, "u", 1}});
        zrArgParseState state;
        ASSERT_TRUE(parser.Parse(state, {"tool", "-i", c.text, "-u", c.text}));
        EXPECT_EQ(parser.Find(0)->intValue, c.intValue);
        EXPECT_EQ(parser.Find(1)->uintValue, c.uintValue);
    }
}

TEST(ArgParser, ExactNameEndsTheSearchElseTheLastMatchWins) {
    const std::vector<zrArgDef> definitions = {
        {kArgFlagged | kArgString, "log", 0},
        {kArgFlagged | kArgString, "logfile", 1},
        {kArgFlagged | kArgString, "lo", 2},
    };
    struct MatchCase {
        const char* argument;
        uint64_t id;
        const char* value;
    };
    const MatchCase cases[] = {
        {"-log=a", 0, "a"},      // exact length ends the search at the first definition
        {"-logfile=b", 1, "b"},  // exact
        {"-l=c", 2, "c"},        // abbreviation of all three: the last one wins
        {"-logx=d", 2, "d"},     // "log" + "x" and "lo" + "gx" both match: the last wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        zrArgParser parser(definitions);
        zrArgParseState state;
        ASSERT_TRUE(parser.Parse(state, {"tool", c.argument}));
        EXPECT_EQ(parser.Find(c.id)->stringValue, c.value);
        EXPECT_TRUE(parser.Find(c.id)->supplied);
    }

    // Without an attached value, what follows the name is the value.
    zrArgParser parser(definitions);
    zrArgParseState state;
    ASSERT_TRUE(parser.Parse(state, {"tool", "-logfilename.txt"}));
    EXPECT_EQ(parser.Find(2)->stringValue, "gfilename.txt");
}
