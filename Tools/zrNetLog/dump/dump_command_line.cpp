#include "dump/dump_command_line.h"

#include "analysis/log_inputs.h"

#include "analysis/protocol_names.h"
#include "capture/net_log_header.h"

#include <QFileInfo>
#include <QString>

#include <optional>

namespace {

constexpr const char* kUsageLine =
    "usage: zrNetLogDump [--json|--json-lines] [--stats] [--time-order] [--transactions] [--protocol gatekeeper|auth|game]"
    " [--filter EXPRESSION] [--direction c2s|s2c] [--match TEXT] [--name PATTERN] FILE|DIRECTORY...\n";

constexpr const char* kHelpText =
    "usage: zrNetLogDump [OPTION...] FILE|DIRECTORY...\n"
    "\n"
    "Decodes saved log files of zrNetLog exactly as the window's loaders do and prints the tree: one\n"
    "line per node, indented by depth. The protocol of a file comes from its name (GateKeeper.log,\n"
    "Auth.log, Game.log, any letter case) or from --protocol; a directory stands for the GateKeeper.log,\n"
    "Auth.log and Game.log it holds. By default each file's client-to-server messages come first, then\n"
    "its server-to-client ones.\n"
    "\n"
    "Options:\n"
    "  -h, --help            print this help and exit\n"
    "      --version         print the product string and exit\n"
    "      --json            print JSON: an array of nodes {\"text\", \"fg\", \"bold\", \"family\", \"children\"},\n"
    "                        or with --stats the statistics\n"
    "      --json-lines      print one JSON object per message on a line of its own: {\"time\", \"stamp\",\n"
    "                        \"protocol\", \"direction\", \"name\", \"tree\"}, the tree a node as --json writes it\n"
    "      --protocol NAME   decode every file as gatekeeper, auth or game; of a directory, read only\n"
    "                        that protocol's log\n"
    "      --time-order      merge the messages of all files, both directions, by their time stamps\n"
    "                        (equal stamps in the default order; a stamp lower than the one before it\n"
    "                        in the same file and direction counts as the clock's next round)\n"
    "      --transactions    requests paired with their replies by Trans ID: a request gets a line\n"
    "                        [Reply: TIME <-- NAME, N ms] for each message that answers it, or\n"
    "                        [No reply]; each reply [Request: TIME --> NAME, N ms], or [No request]\n"
    "                        (lines in brackets, \"italic\": true in JSON), as the window shows them\n"
    "      --filter EXPR     only messages that pass the display filter EXPR, the language of the\n"
    "                        window's filter bar: tests such as game, c2s, invalid, incomplete,\n"
    "                        name ~ \"Cli2Auth_*\", text contains \"abc\", \"Player ID\" == 1234,\n"
    "                        \"Result\" != 0, \"Trans ID\" (present), joined by and, or, not and\n"
    "                        parentheses (&&, ||, ! too)\n"
    "      --match TEXT      only messages with a line that contains TEXT, case ignored (the window's\n"
    "                        search rule; the top line counts)\n"
    "      --name PATTERN    only messages whose name (Cli2GateKeeper_PingRequest), or for a Game\n"
    "                        message the class of the object it carries (zrNetMsgLoadClone) or of the\n"
    "                        game message in that object (zrLoadAvatarMsg), matches the shell-style\n"
    "                        PATTERN: * ? [abc] [!abc], case counts\n"
    "      --direction DIR   only messages of one direction: c2s (client to server) or s2c\n"
    "      --stats           print instead of the tree, per protocol and direction, each message name\n"
    "                        with its count, payload bytes (the bytes of the log its decoding read or\n"
    "                        passed over, its identifier included), first and last time stamp, and the\n"
    "                        counts of invalid, over-budget and incomplete messages; for requests\n"
    "                        (client-to-server messages with a Trans ID) also how many were answered\n"
    "                        and the response time in ms: minimum, mean, median, 95th percentile, maximum\n"
    "\n"
    "Filters combine: a message is printed, or counted, when all of them hold, and printed whole.\n"
    "--filter, --match and --name may be given more than once; --match TEXT is text contains \"TEXT\",\n"
    "--name PATTERN is name ~ \"PATTERN\", --direction c2s is c2s. Files and directions that the\n"
    "filters rule out are not read. When standard error is a terminal and standard output is not, a\n"
    "run that takes more than a second shows its progress on standard error.\n"
    "\n"
    "Exit status: 0 done (invalid messages included); 1 an input cannot be opened or read, an entry of\n"
    "a log file is malformed (FILE:LINE: PROBLEM, after what was decoded), or the output cannot be\n"
    "written; 2 usage error (a filter's syntax error included).\n";

std::optional<int> directionByOption(const std::string& name) {
    for (int index = 0; index < int(std::size(kDumpDirectionNames)); ++index)
        if (name == kDumpDirectionNames[index].option) return index;
    return std::nullopt;
}

QString textOf(const std::string& argument) { return QString::fromUtf8(argument); }

// Reads the value of an option given as "--name VALUE" or "--name=VALUE".
// Returns false when the argument is not that option.
bool takeValue(const std::vector<std::string>& arguments, std::size_t& i, const std::string& option,
               std::optional<std::string>& value) {
    const std::string& argument = arguments[i];
    if (argument == option) {
        if (i + 1 < arguments.size()) value = arguments[++i];
        else value.reset();
        return true;
    }
    if (argument.rfind(option + "=", 0) == 0) {
        value = argument.substr(option.size() + 1);
        return true;
    }
    return false;
}

DumpCommandLine usageError(std::string problem) {
    DumpCommandLine commandLine;
    commandLine.action = DumpCommandLine::Action::UsageError;
    commandLine.problem = std::move(problem);
    return commandLine;
}

// The text before a position as blanks of the same width, keeping tabs, so
// that a caret under it points at that position's character.
QString caretLine(const QString& expression, qsizetype position) {
    QString line;
    for (qsizetype i = 0; i < position && i < expression.size(); ++i) {
        if (expression[i].isLowSurrogate()) continue;   // one character, two units
        line += expression[i] == QLatin1Char('\t') ? QLatin1Char('\t') : QLatin1Char(' ');
    }
    return line + QLatin1Char('^');
}

}  // namespace

std::string filterSyntaxProblem(const QString& expression, const FilterSyntaxError& error) {
    // Line ends inside the expression would break the caret's line.
    QString shown = expression;
    for (QChar& c : shown)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
    return "--filter: column " + std::to_string(error.column()) + ": " + error.what() + "\n  " + shown.toStdString() +
           "\n  " + caretLine(shown, error.position()).toStdString();
}

const char* dumpUsageLine() { return kUsageLine; }

const char* dumpHelpText() { return kHelpText; }

DumpCommandLine parseDumpCommandLine(const std::vector<std::string>& arguments) {
    DumpCommandLine commandLine;
    DumpSettings& settings = commandLine.settings;
    std::optional<int> forcedProtocol;
    std::vector<std::string> paths;
    std::optional<std::string> value;
    bool json = false;
    bool jsonLines = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            commandLine.action = DumpCommandLine::Action::Help;
            return commandLine;
        } else if (argument == "--version") {
            commandLine.action = DumpCommandLine::Action::Version;
            return commandLine;
        } else if (argument == "--json") {
            json = true;
        } else if (argument == "--json-lines") {
            jsonLines = true;
        } else if (argument == "--transactions") {
            settings.transactions = true;
        } else if (argument == "--stats") {
            settings.stats = true;
        } else if (argument == "--time-order") {
            settings.timeOrder = true;
        } else if (takeValue(arguments, i, "--protocol", value)) {
            if (!value) return usageError("--protocol needs a protocol name");
            forcedProtocol = protocolByOption(*value);
            if (!forcedProtocol) return usageError("unknown protocol '" + *value + "'");
        } else if (takeValue(arguments, i, "--direction", value)) {
            if (!value) return usageError("--direction needs c2s or s2c");
            const std::optional<int> direction = directionByOption(*value);
            if (!direction) return usageError("unknown direction '" + *value + "': give c2s or s2c");
            settings.filter.setDirection(*direction);
        } else if (takeValue(arguments, i, "--filter", value)) {
            if (!value) return usageError("--filter needs an expression");
            const QString expression = textOf(*value);
            try {
                settings.filter.addFilter(DisplayFilter::parse(expression));
            } catch (const FilterSyntaxError& error) {
                DumpCommandLine failed = usageError(filterSyntaxProblem(expression, error));
                failed.showUsage = false;
                return failed;
            }
        } else if (takeValue(arguments, i, "--match", value)) {
            if (!value) return usageError("--match needs a text");
            settings.filter.addTextMatch(textOf(*value));
        } else if (takeValue(arguments, i, "--name", value)) {
            if (!value) return usageError("--name needs a pattern");
            settings.filter.addNamePattern(textOf(*value));
        } else if (argument == "--") {
            paths.insert(paths.end(), arguments.begin() + std::ptrdiff_t(i) + 1, arguments.end());
            break;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usageError("unknown option '" + argument + "'");
        } else {
            paths.push_back(argument);
        }
    }
    if (json && jsonLines) return usageError("give --json or --json-lines, not both");
    if (jsonLines && settings.stats) return usageError("--stats writes no messages: give --json for its JSON");
    settings.format = jsonLines ? TreeFormat::JsonLines : json ? TreeFormat::Json : TreeFormat::Text;
    if (paths.empty()) return usageError("no log file given");
    for (const std::string& path : paths) {
        if (isDirectoryPath(path)) {
            const std::vector<DumpInput> logs = logsInDirectory(path, forcedProtocol);
            if (logs.empty())
                return usageError("'" + path + "' holds no " +
                                  (forcedProtocol ? std::string(logFileNameOf(*forcedProtocol))
                                                  : std::string("GateKeeper.log, Auth.log or Game.log")));
            commandLine.inputs.insert(commandLine.inputs.end(), logs.begin(), logs.end());
            continue;
        }
        const std::optional<int> protocol =
            forcedProtocol ? forcedProtocol : protocolOfLogFileName(QFileInfo(textOf(path)).fileName().toStdString());
        if (!protocol)
            return usageError("cannot tell the protocol of '" + path +
                              "': name it GateKeeper.log, Auth.log or Game.log, or give --protocol");
        commandLine.inputs.push_back({path, *protocol});
    }
    return commandLine;
}
