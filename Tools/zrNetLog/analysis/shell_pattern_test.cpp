/*
 * Runs matchesShellPattern() over a table of patterns and texts, covering whole-name matching,
 * stars that have to back up, sets, escapes and empty input.
 */
#include "analysis/shell_pattern.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// In "*a*a*a" against "aXa" the first two stars find the two letters, then the text is used up
// while an "a" of the pattern remains, so the match fails.
TEST(ShellPattern, MatchesAsTheShellDoes) {
    // Backslashes are doubled for C++: "\\*" reaches the matcher as a backslash and a star.
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"Cli2GateKeeper_PingRequest", "Cli2GateKeeper_PingRequest", true},
        {"Cli2GateKeeper_Ping", "Cli2GateKeeper_PingRequest", false},   // the whole name
        {"*Ping*", "Cli2GateKeeper_PingRequest", true},
        {"*ping*", "Cli2GateKeeper_PingRequest", false},                // case counts
        {"Cli2*_*Request", "Cli2Auth_VaultNodeFetchRequest", true},
        {"*Reply", "Auth2Cli_ReplyCount", false},
        {"*a*a*a", "aXa", false},
        {"*a*a*a", "aXaXaXa", true},
        {"Game2Cli_?ingReply", "Game2Cli_PingReply", true},
        {"Game2Cli_?ingReply", "Game2Cli_ingReply", false},
        {"*", "", true},
        {"", "", true},
        {"", "x", false},
        {"?", "", false},
        {"zr[A-Z]*Msg", "zrLoadAvatarMsg", true},
        {"zr[!A-Z]*Msg", "zrLoadAvatarMsg", false},
        {"zr[^a-z]*Msg", "zrLoadAvatarMsg", true},
        {"[]x]", "]", true},
        {"[a-]", "-", true},
        {"[ab", "[ab", true},   // no closing bracket: a plain '['
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"[\\]]", "]", true},
        {"Invalid Cli2Auth message (*)", "Invalid Cli2Auth message (44)", true},
    };
    for (const auto& c : cases) {
        // The comparison below shows only true or false, so the trace names the failing row.
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(matchesShellPattern(QString::fromLatin1(c.pattern), QString::fromLatin1(c.text)), c.matches);
    }
}

}  // namespace
