/*
 * Checks how zrNetLogDump's arguments become a DumpCommandLine: the action, the inputs with their
 * protocols, the settings, the filters and the exact wording of usage errors. The fixture lays out
 * a small directory tree, and the tables name paths in it as "@x", which helpers turn into real
 * paths before the parser sees them or before texts are compared. The files stay empty, because
 * the parser goes by names and options and not by content. The last test needs no files and looks
 * only at the usage and help texts.
 */
#include "dump/dump_command_line.h"

#include "capture/net_log_header.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Action = DumpCommandLine::Action;

// GoogleTest builds a new fixture for each test, so every test starts from the same fresh tree and
// cannot see what another one left behind.
class DumpCommandLineTest : public ::testing::Test {
protected:
    DumpCommandLineTest() {
        // The names are created in another order than the expected GateKeeper, Auth, Game, and one
        // is in capitals, so neither creation order nor exact case can produce the right result by
        // chance. notes.txt names no protocol and must be left out when the directory is expanded.
        for (const char* name : {"Game.log", "AUTH.LOG", "notes.txt", "GateKeeper.log"}) touch(capture, name);
        QDir(dir.path()).mkdir("empty");
        QDir(dir.path()).mkdir("other");
        // A near miss: the right base name with the wrong extension, so this directory must count
        // as holding no log.
        touch("other", "Game.txt");
    }
    // The assertion has to sit in a function returning void. When it fails it leaves only this
    // function, and the constructor carries on with the next file.
    void touch(const QString& folder, const QString& name) {
        QDir(dir.path()).mkpath(folder);
        QFile file(dir.filePath(folder + "/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::string path(const QString& name) { return dir.filePath(name).toStdString(); }
    // Works on its own copy, so the tables keep their "@" forms for the traces. Only an "@" at the
    // very start of an argument is replaced; options and "-x/Game.log" pass through unchanged.
    std::vector<std::string> withPaths(std::vector<std::string> arguments) {
        for (std::string& argument : arguments)
            if (argument.rfind("@", 0) == 0) argument = path(QString::fromStdString(argument.substr(1)));
        return arguments;
    }

    // Both members are initialized before the constructor body, which already uses them. The
    // directory and its contents are removed when the fixture is destroyed.
    QTemporaryDir dir;
    const QString capture = QStringLiteral("capture");
};

// Options, directories and files: what each command line asks for. "@x"
// stands for the path x in the test's directory.
TEST_F(DumpCommandLineTest, ReadsWhatEachCommandLineAsks) {
    // Some rows pin less obvious rules: "-->" after --match is a value although it starts with
    // dashes, "--" makes "-x/Game.log" a path, and a missing Auth.log is still accepted with the
    // protocol its name gives.
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, int>> inputs;   // "@x" paths
        TreeFormat format;
        bool timeOrder;
        bool stats;
        int direction;   // -1: both
    } cases[] = {
        {{"@capture/Game.log"}, {{"@capture/Game.log", kGame}}, TreeFormat::Text, false, false, -1},
        {{"--json", "--protocol", "auth", "@capture/notes.txt"}, {{"@capture/notes.txt", kAuth}}, TreeFormat::Json,
         false, false, -1},
        {{"--protocol=game", "@capture/notes.txt"}, {{"@capture/notes.txt", kGame}}, TreeFormat::Text, false, false, -1},
        {{"@capture"},
         {{"@capture/GateKeeper.log", kGateKeeper}, {"@capture/AUTH.LOG", kAuth}, {"@capture/Game.log", kGame}},
         TreeFormat::Text, false, false, -1},
        {{"--protocol", "auth", "@capture", "@capture/notes.txt"},
         {{"@capture/AUTH.LOG", kAuth}, {"@capture/notes.txt", kAuth}}, TreeFormat::Text, false, false, -1},
        {{"--time-order", "--stats", "--direction", "s2c", "@capture/Game.log", "@capture/GateKeeper.log"},
         {{"@capture/Game.log", kGame}, {"@capture/GateKeeper.log", kGateKeeper}}, TreeFormat::Text, true, true, 1},
        {{"--direction=c2s", "--match", "-->", "--name", "*", "@capture/Game.log"}, {{"@capture/Game.log", kGame}},
         TreeFormat::Text, false, false, 0},
        {{"--", "-x/Game.log"}, {{"-x/Game.log", kGame}}, TreeFormat::Text, false, false, -1},
        {{"--json-lines", "--filter", "c2s", "--filter=game", "@capture/Game.log"}, {{"@capture/Game.log", kGame}},
         TreeFormat::JsonLines, false, false, -1},
        {{"@missing/Auth.log"}, {{"@missing/Auth.log", kAuth}}, TreeFormat::Text, false, false, -1},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> arguments = withPaths(c.arguments);
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const DumpCommandLine commandLine = parseDumpCommandLine(arguments);
        // Stops the test here, since the inputs and settings of a command line that was refused
        // would only add misleading failures; the parser's problem is printed instead.
        ASSERT_EQ(commandLine.action, Action::Dump) << commandLine.problem;
        // DumpInput has no comparison operator, so the inputs are copied into pairs, which compare
        // as a whole and in order.
        std::vector<std::pair<std::string, int>> inputs;
        for (const DumpInput& input : commandLine.inputs) inputs.emplace_back(input.path, input.protocolIndex);
        std::vector<std::pair<std::string, int>> expected;
        for (const auto& [name, protocol] : c.inputs) expected.emplace_back(withPaths({name})[0], protocol);
        EXPECT_EQ(inputs, expected);
        EXPECT_EQ(commandLine.settings.format, c.format);
        EXPECT_EQ(commandLine.settings.timeOrder, c.timeOrder);
        EXPECT_EQ(commandLine.settings.stats, c.stats);
        // The filter gives no value when both directions are wanted, which the table writes as -1;
        // c2s is 0 and s2c is 1.
        EXPECT_EQ(commandLine.settings.filter.direction().value_or(-1), c.direction);
        EXPECT_EQ(commandLine.settings.progress, nullptr);
    }
}

// The first decisive argument settles the action: "-h --bogus" is help, while "--bogus --help" is
// a usage error.
TEST_F(DumpCommandLineTest, HelpAndVersionWinOverWhatFollows) {
    const struct {
        std::vector<std::string> arguments;
        Action action;
    } cases[] = {
        {{"--help"}, Action::Help},
        {{"-h", "--bogus"}, Action::Help},
        {{"--json", "--help", "x"}, Action::Help},
        {{"--version"}, Action::Version},
        {{"--bogus", "--help"}, Action::UsageError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(parseDumpCommandLine(c.arguments).action, c.action);
    }
}

// An option at the end of the line lacks its value, but "--direction=" has an empty one, so it is
// reported as an unknown direction and not as a missing one.
TEST_F(DumpCommandLineTest, UsageErrorsSayWhatIsWrong) {
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{}, "no log file given"},
        {{"--json"}, "no log file given"},
        {{"--bogus", "@capture"}, "unknown option '--bogus'"},
        {{"-x", "@capture"}, "unknown option '-x'"},
        {{"@capture", "--protocol"}, "--protocol needs a protocol name"},
        {{"@capture", "--direction"}, "--direction needs c2s or s2c"},
        {{"@capture", "--match"}, "--match needs a text"},
        {{"@capture", "--name"}, "--name needs a pattern"},
        {{"--protocol", "http", "@capture"}, "unknown protocol 'http'"},
        {{"--direction", "both", "@capture"}, "unknown direction 'both': give c2s or s2c"},
        {{"--direction=", "@capture"}, "unknown direction '': give c2s or s2c"},
        {{"@capture/notes.txt"},
         "cannot tell the protocol of '@capture/notes.txt': name it GateKeeper.log, Auth.log or Game.log, or give "
         "--protocol"},
        {{"@empty"}, "'@empty' holds no GateKeeper.log, Auth.log or Game.log"},
        {{"@other"}, "'@other' holds no GateKeeper.log, Auth.log or Game.log"},
        {{"--protocol", "game", "@empty"}, "'@empty' holds no Game.log"},
        {{"@capture", "--filter"}, "--filter needs an expression"},
        {{"--json-lines", "--json", "@capture"}, "give --json or --json-lines, not both"},
        {{"--stats", "--json-lines", "@capture"}, "--stats writes no messages: give --json for its JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const DumpCommandLine commandLine = parseDumpCommandLine(withPaths(c.arguments));
        EXPECT_EQ(commandLine.action, Action::UsageError);
        std::string problem = c.problem;
        // Here the mark stands inside a sentence, where withPaths would not find it. "'@empty'
        // holds no Game.log" becomes the same text with the full path between the quotes. One
        // replacement per name is enough, as no expected problem repeats a mark.
        for (const char* name : {"capture/notes.txt", "empty", "other"}) {
            const std::string mark = std::string("@") + name;
            if (const std::size_t at = problem.find(mark); at != std::string::npos)
                problem.replace(at, mark.size(), path(QString::fromLatin1(name)));
        }
        EXPECT_EQ(commandLine.problem, problem);
    }
}

// The filters of --filter and of the shorthands, in the order given, each
// parsed; a syntax error says where, under the expression, without the usage
// line.
TEST_F(DumpCommandLineTest, FiltersAreParsedAndTheirErrorsShown) {
    const DumpCommandLine commandLine = parseDumpCommandLine(withPaths(
        {"--filter", "c2s or \"Trans ID\"", "--match", "say \"hi\"", "--name=Cli2*", "--filter=game", "@capture"}));
    ASSERT_EQ(commandLine.action, Action::Dump) << commandLine.problem;
    std::vector<QString> texts;
    for (const DisplayFilter& filter : commandLine.settings.filter.filters()) texts.push_back(filter.text());
    // The shorthands become ordinary expressions, kept in command line order among the --filter
    // ones. Quotes in a --match text are escaped, so that say "hi" stays one string.
    EXPECT_EQ(texts, (std::vector<QString>{"c2s or \"Trans ID\"", "text contains \"say \\\"hi\\\"\"", "name ~ \"Cli2*\"",
                                           "game"}));
    // The filters apply together, so "game" alone rules out Auth.
    EXPECT_FALSE(commandLine.settings.filter.acceptsProtocol(kAuth));
    // Server-to-client messages stay possible, because the first filter can also be met by its
    // "Trans ID" alternative.
    EXPECT_TRUE(commandLine.settings.filter.acceptsDirection(1));

    const struct {
        std::string expression;
        // Columns count characters from 1, not UTF-8 bytes: the tab, the six characters of the
        // quoted word and a blank come before the "=" at column 9. The caret line repeats the tab,
        // so it lines up at any tab width. An error at the end points one past the text: "c2s and"
        // has 7 characters, hence column 8.
        std::string problem;
    } errors[] = {
        {"c2s and", "--filter: column 8: expected a test after 'and'\n  c2s and\n         ^"},
        {"\t\"Łódź\" = 1", "--filter: column 9: '=' is not an operator: write '==' to compare\n"
                            "  \t\"Łódź\" = 1\n  \t       ^"},
        // A line end inside the expression is shown as a blank, so that the caret stays under its column.
        {"c2s\nand", "--filter: column 8: expected a test after 'and'\n  c2s and\n         ^"},
    };
    for (const auto& error : errors) {
        SCOPED_TRACE(error.expression);
        const DumpCommandLine failed = parseDumpCommandLine(withPaths({"--filter", error.expression, "@capture"}));
        EXPECT_EQ(failed.action, Action::UsageError);
        // showUsage starts out true, so the parser has to clear it for this kind of error.
        EXPECT_FALSE(failed.showUsage);
        EXPECT_EQ(failed.problem, error.problem);
    }
}

// The usage line and the help name every option.
TEST(DumpHelp, NamesEveryOption) {
    for (const char* option : {"--json", "--json-lines", "--stats", "--time-order", "--protocol", "--filter",
                               "--direction", "--match", "--name"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(std::string(dumpUsageLine()).find(option), std::string::npos);
        // The six blanks tie the match to the option's own line in the help, so a mention within
        // another option's description does not count.
        EXPECT_NE(std::string(dumpHelpText()).find(std::string("      ") + option), std::string::npos);
    }
    for (const char* option : {"-h, --help", "--version", "payload bytes"})
        EXPECT_NE(std::string(dumpHelpText()).find(option), std::string::npos) << option;
}

}  // namespace
