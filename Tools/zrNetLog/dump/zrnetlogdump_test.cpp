// Runs the real zrNetLogDump program on log files written for the test.
#include "capture/log_file.h"
#include "testing/creatable_builder.h"
#include "testing/auth_payload.h"
#include "testing/filter_cases.h"
#include "testing/hostile_messages.h"
#include "testing/payload_builder.h"

#include "system_info.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <tuple>

namespace {

struct DumpRun {
    int exitCode;
    std::string out;
    std::string err;
};

DumpRun runDump(const QStringList& arguments, const QString& outputFile = {}) {
    QProcess process;
    if (!outputFile.isEmpty()) process.setStandardOutputFile(outputFile);
    process.start(QStringLiteral(ZRNETLOGDUMP_PATH), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

class ZrNetLogDump : public ::testing::Test {
protected:
    QString writeLog(const QString& name, const std::vector<std::pair<int, std::vector<uint8_t>>>& entries) {
        const QString path = dir.filePath(name);
        std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
        uint32_t stamp = 10000000;
        for (const auto& [direction, payload] : entries) writeLogEntry(file, direction, stamp += 10000, payload);
        std::fclose(file);
        return path;
    }
    void writeStampedLog(const QString& name, const std::vector<std::tuple<int, uint32_t, std::vector<uint8_t>>>& entries) {
        std::FILE* file = std::fopen(dir.filePath(name).toLocal8Bit().constData(), "wb");
        for (const auto& [direction, stamp, payload] : entries) writeLogEntry(file, direction, stamp, payload);
        std::fclose(file);
    }
    QTemporaryDir dir;
};

const std::vector<uint8_t> kPing = {0, 0, 5, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3};
const std::vector<uint8_t> kReply = {2, 0, 9, 0, 0, 0, 2, 0, 'a', 0, '\n', 0};
const std::vector<uint8_t> kInvalid = {3, 0};

TEST_F(ZrNetLogDump, PrintsTheTreeAsText) {
    const QString log = writeLog("GateKeeper.log", {{0, kPing}, {1, kReply}, {1, kInvalid}});
    const DumpRun run = runDump({log});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "00001.001 --> Cli2GateKeeper_PingRequest\n"
              "  Ping Time: 5 ms\n"
              "  Trans ID: 7\n"
              "  Payload: 3 bytes\n"
              "00001.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply\n"
              "  Trans ID: 9\n"
              "  Address: a\\n\n"
              "00001.003 <-- Invalid GateKeeper2Cli message (3)\n");
    EXPECT_EQ(run.err, "Invalid GateKeeper2Cli message (3)\n");
}

TEST_F(ZrNetLogDump, PrintsJsonWithStyles) {
    const QString log = writeLog("gatekeeper.LOG", {{0, kPing}, {1, kInvalid}});
    const DumpRun run = runDump({"--json", log});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "[{\"text\":\"00001.001 --> Cli2GateKeeper_PingRequest\",\"fg\":\"#800080\",\"bold\":true,"
              "\"children\":[{\"text\":\"Ping Time: 5 ms\"},{\"text\":\"Trans ID: 7\"},{\"text\":\"Payload: 3 bytes\"}]},\n"
              "{\"text\":\"00001.002 <-- Invalid GateKeeper2Cli message (3)\",\"fg\":\"#ff0000\",\"bold\":true}]\n");
}

TEST_F(ZrNetLogDump, DecodesFilesInOrderWithOneDrainEach) {
    const QString first = writeLog("a.txt", {{1, kReply}, {0, kPing}});
    const QString second = writeLog("b.txt", {{0, {2, 0, 1, 0, 0, 0}}});
    const DumpRun run = runDump({"--protocol", "gatekeeper", first, second});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "00001.002 --> Cli2GateKeeper_PingRequest");
    EXPECT_NE(run.out.find("00001.001 --> Cli2GateKeeper_AuthSrvIpAddressRequest\n  Trans ID: 1\n"), std::string::npos);
    EXPECT_LT(run.out.find("GateKeeper2Cli_AuthSrvIpAddressReply"), run.out.find("AuthSrvIpAddressRequest"));
}

TEST_F(ZrNetLogDump, IncompleteLastMessageStillExitsZero) {
    const QString log = writeLog("GateKeeper.log", {{0, {0, 0, 5, 0}}});
    const DumpRun run = runDump({log});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "00001.001 --> Cli2GateKeeper_PingRequest\n  Message incomplete: no more data\n");
    EXPECT_EQ(run.err, "[addNodes]\nMessage incomplete: no more data\n");
}

TEST_F(ZrNetLogDump, MissingFileExitsOne) {
    const QString missing = dir.filePath("GateKeeper.log");
    const DumpRun run = runDump({missing});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot open log file: " + missing.toStdString() + "\n");
    EXPECT_EQ(run.out, "");
}

// Nothing is written when an input cannot be read: a directory where a
// directory given holds its log, a device, a named pipe, a file whose reading
// fails (the process's own memory, unmapped at offset 0).
TEST_F(ZrNetLogDump, InputsThatCannotBeReadExitOne) {
    const QString log = writeLog("GateKeeper.log", {{0, kPing}});
    const QString capture = dir.filePath("capture");
    const QString directory = capture + "/Game.log";
    ASSERT_TRUE(QDir().mkpath(directory));
    // A named pipe without a writer: opening it to read would wait for ever.
    const QString fifo = dir.filePath("Auth.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QStringList arguments;
        std::string err;
    } cases[] = {
        {{log, capture}, "Not a regular file: " + directory.toStdString() + "\n"},
        {{"--protocol", "game", "/dev/zero"}, "Not a regular file: /dev/zero\n"},
        {{log, fifo}, "Not a regular file: " + fifo.toStdString() + "\n"},
        {{"--protocol", "game", "/proc/self/mem"}, "Cannot read log file: /proc/self/mem\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const DumpRun run = runDump(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

// Output that cannot be written is an error, whether it fails at the end (a
// short tree) or on the way (a tree of megabytes), in either format.
TEST_F(ZrNetLogDump, OutputThatCannotBeWrittenExitsOne) {
    const QString shortLog = writeLog("GateKeeper.log", {{0, kPing}});
    std::vector<std::pair<int, std::vector<uint8_t>>> entries;
    for (int i = 0; i < 40000; ++i) entries.push_back({i % 2, kPing});
    const QString longLog = writeLog("Long.log", entries);
    const QStringList cases[] = {{shortLog}, {"--json", shortLog}, {"--protocol", "gatekeeper", longLog},
                                 {"--json", "--protocol", "gatekeeper", longLog}};
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const DumpRun run = runDump(arguments, "/dev/full");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "Cannot write the output: No space left on device\n");
    }
}

// A message that passes its budget ends with the red line; the log goes on.
TEST_F(ZrNetLogDump, AMessageOverItsBudgetEndsAloneAndTheLogGoesOn) {
    const QString log =
        writeLog("Game.log", {{1, nestedGameMessagesPayload(3, 40u << 20)}, {1, PayloadBuilder().u16(0).u32(250)}});
    const std::string limit = "Substream limit exceeded: this message's substreams would hold 83886080 bytes, "
                              "16777216 more than the 67108864 allowed";
    const DumpRun run = runDump({log});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "00001.001 <-- Game2Cli_PropagateBuffer\n"
              "  Type: 026b\n"
              "  zrNetMsgGameMessage\n"
              "    <zrNetMessage>\n"
              "      Contents: 0x00000000\n"
              "    Game Message: zrNetMsgGameMessage\n"
              "      <zrNetMessage>\n"
              "        Contents: 0x00000000\n"
              "  " + limit + "\n"
              "00001.002 <-- Game2Cli_PingReply\n"
              "  Ping Time: 250 ms\n");
    EXPECT_EQ(run.err, "[addNodes]\n" + limit + "\n");
}

const std::string kUsageLine =
    "usage: zrNetLogDump [--json|--json-lines] [--stats] [--time-order] [--transactions] [--protocol gatekeeper|auth|game] "
    "[--filter EXPRESSION] [--direction c2s|s2c] [--match TEXT] [--name PATTERN] FILE|DIRECTORY...\n";

// An option without its value, a bad value, an unknown option, a directory
// without logs: the problem, then the usage line.
TEST_F(ZrNetLogDump, UsageErrorsExitTwo) {
    const QString log = writeLog("other.log", {{0, kPing}});
    const QString empty = dir.filePath("empty");
    ASSERT_TRUE(QDir().mkdir(empty));
    const struct {
        QStringList arguments;
        std::string problem;
    } cases[] = {
        {{}, "no log file given"},
        {{log}, "cannot tell the protocol of '" + log.toStdString() +
                    "': name it GateKeeper.log, Auth.log or Game.log, or give --protocol"},
        {{"--protocol", "http", log}, "unknown protocol 'http'"},
        {{"--protocol"}, "--protocol needs a protocol name"},
        {{"--xml", log}, "unknown option '--xml'"},
        {{log, "--match"}, "--match needs a text"},
        {{log, "--name"}, "--name needs a pattern"},
        {{log, "--direction"}, "--direction needs c2s or s2c"},
        {{"--direction", "up", log}, "unknown direction 'up': give c2s or s2c"},
        {{log, "--filter"}, "--filter needs an expression"},
        {{"--json", "--json-lines", log}, "give --json or --json-lines, not both"},
        {{"--stats", "--json-lines", log}, "--stats writes no messages: give --json for its JSON"},
        {{empty}, "'" + empty.toStdString() + "' holds no GateKeeper.log, Auth.log or Game.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const DumpRun run = runDump(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "zrNetLogDump: " + c.problem + "\n" + kUsageLine);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(ZrNetLogDump, HelpAndVersionGoToStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const DumpRun run = runDump({option, "--no-such-option"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind("usage: zrNetLogDump [OPTION...] FILE|DIRECTORY...\n", 0), 0u);
        for (const char* named : {"--json", "--json-lines", "--protocol", "--time-order", "--filter", "--match", "--name",
                                  "--direction", "--stats", "--version", "-h, --help"})
            EXPECT_NE(run.out.find(std::string("  ") + named), std::string::npos) << named;
    }
    const DumpRun version = runDump({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "zrNetLogDump " + productString() + "\n");
    EXPECT_EQ(version.err, "");
}

// Both Auth queues in the drain's order, a vault node inside a reply, a line
// break in a client text, and an invalid identifier that drops the rest of
// its queue.
TEST_F(ZrNetLogDump, DecodesAnAuthLog) {
    const QString log = writeLog(
        "Auth.log",
        {{0, PayloadBuilder().u16(1).u32(901)},
         {1, PayloadBuilder().u16(4098).u32(8).u32(1).u32(0x11)},
         {1, PayloadBuilder().u16(24).u32(3).u32(0).u32(34).u64(0x100080).u32(22).bytes(sizedWideString(u"O'Brien"))},
         {0, PayloadBuilder().u16(44).netString("line 1\nline 2")},
         {1, PayloadBuilder().u16(44)},
         {1, PayloadBuilder().u16(3).u32(5)}});
    const DumpRun run = runDump({log});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "00001.001 --> Cli2Auth_ClientRegisterRequest\n"
              "  Build ID: 901\n"
              "00001.004 --> Cli2Auth_LogStackDump\n"
              "  line 1\\nline 2\n"
              "00001.002 <-- Auth2Cli_ServerCaps\n"
              "  kCapsScoreLeaderBoards\n"
              "  kCapsGameMgrMarker\n"
              "00001.003 <-- Auth2Cli_VaultNodeFetched\n"
              "  Trans ID: 3\n"
              "  Result: kNetSuccess\n"
              "  Node\n"
              "    Node Type: Folder\n"
              "    String64_1: O'Brien\n"
              "00001.005 <-- Invalid Auth2Cli message (44)\n");
    EXPECT_EQ(run.err, "Invalid Auth2Cli message (44)\n");

    const DumpRun json = runDump({"--json", "--protocol", "auth", log});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_NE(json.out.find("{\"text\":\"00001.002 <-- Auth2Cli_ServerCaps\",\"fg\":\"#0000ff\","), std::string::npos);
    EXPECT_NE(json.out.find("{\"text\":\"00001.005 <-- Invalid Auth2Cli message (44)\","
                            "\"fg\":\"#ff0000\",\"bold\":true}"),
              std::string::npos);
}

// A Game log: a ping, a compressed game message carrying a KI message, a
// game message whose substream holds a byte too many (shown, skipped by the
// buffer's length), and a ping that still decodes in step.
TEST_F(ZrNetLogDump, DecodesAGameLog) {
    PayloadBuilder ki;
    ki.u16(0x364);
    appendEmptyMessageHeader(ki).u8(25).safeString("Nadia").u32(2001);
    appendWideSafeString(ki, "hi %1").u32(0x0201).f32(0.5f).i32(0);
    const auto gameMessage = [](const std::vector<uint8_t>& content) {
        PayloadBuilder message;
        message.u16(0x26B).u32(1).u32(1700000000).u32(250);
        appendStreamRecord(message, content, true).u8(0);
        return PayloadBuilder().u16(2).u32(0x26B).u32(uint32_t(message.size())).bytes(message.data()).take();
    };
    std::vector<uint8_t> kiWithExtraByte = ki.data();
    kiWithExtraByte.push_back(0);
    const QString log = writeLog("Game.log", {{0, PayloadBuilder().u16(0).u32(250)},
                                              {1, gameMessage(ki.data())},
                                              {1, gameMessage(kiWithExtraByte)},
                                              {1, PayloadBuilder().u16(0).u32(250)}});
    const std::string kiLines =
        "      <zrMessage>\n"
        "        Sender: (NULL)\n"
        "        Receivers\n"
        "        Timestamp: 0\n"
        "        Bcast Flags: 0x00000000\n"
        "      Command: kKIChatStatusMsg\n"
        "      User: Nadia\n"
        "      Player ID: 2001\n"
        "      String: hi %1\n"
        "      Flags: 0x00000001\n"
        "        kPrivateMsg\n"
        "      Channel: 2\n"
        "      Delay: 0.5\n"
        "      Value: 0\n";
    const std::string messageHead =
        "  Type: 026b\n"
        "  zrNetMsgGameMessage\n"
        "    <zrNetMessage>\n"
        "      Contents: 0x00000001\n"
        "        kHasTimeSent\n"
        "      Timestamp: 1700000000.250\n"
        "    Game Message: zxKIMsg\n";
    const DumpRun run = runDump({log});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "00001.001 --> Cli2Game_PingRequest\n"
                       "  Ping Time: 250 ms\n"
                       "00001.002 <-- Game2Cli_PropagateBuffer\n" +
                           messageHead + kiLines +
                           "00001.003 <-- Game2Cli_PropagateBuffer\n" + messageHead + kiLines +
                           "  Substream parse incomplete\n"
                           "00001.004 <-- Game2Cli_PingReply\n"
                           "  Ping Time: 250 ms\n");
    EXPECT_EQ(run.err, "[addNodes]\nSubstream parse incomplete\n");
}

// A capture's directory in time order: the GateKeeper request and its reply
// next to each other, the Game ping between them, as they happened.
TEST_F(ZrNetLogDump, ADirectoryInTimeOrder) {
    const QString capture = dir.filePath("capture");
    ASSERT_TRUE(QDir().mkdir(capture));
    writeStampedLog("capture/GateKeeper.log", {{0, 10010000, kPing}, {0, 10050000, kPing}, {1, 10020000, kReply}});
    writeStampedLog("capture/Game.log", {{1, 10030000, PayloadBuilder().u16(0).u32(250)}});
    const std::string request = "  Ping Time: 5 ms\n  Trans ID: 7\n  Payload: 3 bytes\n";
    const DumpRun run = runDump({"--time-order", capture});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "00001.001 --> Cli2GateKeeper_PingRequest\n" + request +
                           "00001.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply\n"
                           "  Trans ID: 9\n"
                           "  Address: a\\n\n"
                           "00001.003 <-- Game2Cli_PingReply\n"
                           "  Ping Time: 250 ms\n"
                           "00001.005 --> Cli2GateKeeper_PingRequest\n" + request);
    EXPECT_EQ(run.err, "");

    const DumpRun filtered = runDump({"--time-order", "--json", "--direction", "s2c", "--name", "*Reply", capture});
    EXPECT_EQ(filtered.exitCode, 0);
    EXPECT_EQ(filtered.out,
              "[{\"text\":\"00001.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply\",\"fg\":\"#800080\",\"children\":["
              "{\"text\":\"Trans ID: 9\"},{\"text\":\"Address: a\\n\"}]},\n"
              "{\"text\":\"00001.003 <-- Game2Cli_PingReply\",\"fg\":\"#008000\",\"children\":["
              "{\"text\":\"Ping Time: 250 ms\"}]}]\n");
}

// What the statistics check against: the tree's own lines, read as they
// stream by (a tree may be hundreds of megabytes, and a line as long).
struct TreeCounts {
    struct Name {
        int count = 0;
        std::string firstTime;
        std::string lastTime;
    };
    std::map<std::string, std::map<std::string, Name>> names;   // by "<direction>", then message name
    std::map<std::string, std::map<std::string, int>> outcomes;  // by "<direction>": invalid, overBudget, incomplete

    // Reads the first characters of every line of a text tree in a file.
    void addTree(const QString& path) {
        std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "rb");
        ASSERT_NE(file, nullptr);
        std::string head;
        std::string direction;
        char block[1 << 16];
        for (std::size_t read; (read = std::fread(block, 1, sizeof block, file)) > 0;) {
            for (std::size_t i = 0; i < read; ++i) {
                if (block[i] == '\n') {
                    addLine(head, direction);
                    head.clear();
                } else if (head.size() < 200) {
                    head += block[i];
                }
            }
        }
        std::fclose(file);
    }
    void addLine(const std::string& line, std::string& direction) {
        static const std::regex top(R"(^(\d{5}\.\d{3}) (-->|<--) (.*)$)");
        static const std::regex invalid(R"(^Invalid \w+ message \(\d+\)$)");
        std::smatch parts;
        if (std::regex_match(line, parts, top)) {
            direction = parts[2] == "-->" ? "c2s" : "s2c";
            Name& name = names[direction][parts[3]];
            if (name.count++ == 0) name.firstTime = parts[1];
            name.lastTime = parts[1];
            if (std::regex_match(std::string(parts[3]), invalid)) ++outcomes[direction]["invalid"];
            outcomes[direction];   // the direction has messages
            return;
        }
        if (line.rfind("  Substream limit exceeded:", 0) == 0 || line.rfind("  Display node limit exceeded:", 0) == 0)
            ++outcomes[direction]["overBudget"];
        if (line == "  Message incomplete: no more data") ++outcomes[direction]["incomplete"];
    }
};

// The statistics of one log file in JSON, in the same shape.
TreeCounts statsOf(const QJsonArray& sections) {
    TreeCounts counts;
    for (const QJsonValue section : sections) {
        const std::string direction = section["direction"].toString().toStdString();
        int sum = 0;
        for (const QJsonValue row : section["messages"].toArray()) {
            TreeCounts::Name& name = counts.names[direction][row["name"].toString().toStdString()];
            name.count = row["count"].toInt();
            name.firstTime = row["firstTime"].toString().toStdString();
            name.lastTime = row["lastTime"].toString().toStdString();
            sum += name.count;
        }
        EXPECT_EQ(section["count"].toInt(), sum);
        if (sum == 0) continue;
        auto& outcomes = counts.outcomes[direction];
        for (const char* outcome : {"invalid", "overBudget", "incomplete"})
            if (section[outcome].toInt() > 0) outcomes[outcome] = section[outcome].toInt();
    }
    return counts;
}

bool operator==(const TreeCounts::Name& a, const TreeCounts::Name& b) {
    return a.count == b.count && a.firstTime == b.firstTime && a.lastTime == b.lastTime;
}

// The statistics count what the tree shows, on our generator's logs and on
// its hostile sample logs (messages over their budget, cut short, floods).
TEST_F(ZrNetLogDump, StatisticsCountWhatTheTreeShows) {
    const QString generated = dir.filePath("generated");
    const QString hostile = dir.filePath("hostile");
    for (const QStringList& arguments : {QStringList{generated, "0.5", "3"}, QStringList{"--hostile", hostile}}) {
        QDir().mkdir(arguments.last() == "3" ? generated : hostile);
        QProcess gen;
        gen.start(QStringLiteral(ZRNETLOGGEN_PATH), arguments);
        ASSERT_TRUE(gen.waitForFinished(120000));
        ASSERT_EQ(gen.exitCode(), 0);
    }
    // Besides, a log with an invalid message and a message cut short.
    const QString broken = writeLog("broken.log", {{0, kPing}, {1, kInvalid}, {1, kReply}, {0, {0, 0, 5, 0}}});
    const struct {
        QString file;
        QString protocol;
    } logs[] = {
        {generated + "/GateKeeper.log", "gatekeeper"}, {generated + "/Auth.log", "auth"},
        {generated + "/Game.log", "game"},             {hostile + "/nested-game-messages.log", "game"},
        {hostile + "/sdl-blob-64mib.log", "game"},     {hostile + "/relevance-regions.log", "game"},
        {hostile + "/notify-events.log", "game"},      {hostile + "/null-receivers.log", "game"},
        {hostile + "/node-list.log", "auth"},          {broken, "gatekeeper"},
    };
    int overBudget = 0;
    for (const auto& log : logs) {
        SCOPED_TRACE(log.file.toStdString());
        const QString tree = dir.filePath("tree.txt");
        const DumpRun treeRun = runDump({"--protocol", log.protocol, log.file}, tree);
        ASSERT_EQ(treeRun.exitCode, 0);
        TreeCounts shown;
        shown.addTree(tree);
        QFile::remove(tree);
        const DumpRun statsRun = runDump({"--stats", "--json", "--protocol", log.protocol, log.file});
        ASSERT_EQ(statsRun.exitCode, 0);
        const TreeCounts counted = statsOf(QJsonDocument::fromJson(QByteArray::fromStdString(statsRun.out)).array());
        EXPECT_FALSE(shown.names.empty());
        EXPECT_EQ(counted.names, shown.names);
        EXPECT_EQ(counted.outcomes, shown.outcomes);
        for (const auto& [direction, outcomes] : shown.outcomes)
            overBudget += outcomes.count("overBudget") ? outcomes.at("overBudget") : 0;
    }
    EXPECT_EQ(overBudget, 5);   // every hostile log but the blob within its budget
}

struct SlowRun {
    int exitCode = -1;
    std::string out;
    std::string err;   // what the terminal showed, or what the pipe carried
};

// Where a slow run's standard error goes.
enum class ErrorTo {
    Pipe,
    Terminal,            // a pseudo-terminal of its own
    OutputsTerminal,     // the pseudo-terminal that standard output goes to as well
};

// Runs the program with standard error on a pseudo-terminal (or a pipe) and
// standard output on a pipe that is read only after a pause, so that the
// run lasts at least that long whatever the machine's speed. With
// OutputsTerminal both go to one pseudo-terminal, read only after the pause,
// and out stays empty.
SlowRun runSlowly(const QStringList& arguments, ErrorTo errorTo, std::chrono::milliseconds pause) {
    SlowRun run;
    int errorRead = -1;
    int errorWrite = -1;
    if (errorTo != ErrorTo::Pipe) {
        if (openpty(&errorRead, &errorWrite, nullptr, nullptr, nullptr) != 0) return run;
    } else {
        int fds[2];
        if (pipe(fds) != 0) return run;
        errorRead = fds[0];
        errorWrite = fds[1];
    }
    int out[2];
    if (pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorTo == ErrorTo::OutputsTerminal ? errorWrite : out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errorWrite, 2);
    for (int fd : {out[0], out[1], errorRead, errorWrite}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> words{ZRNETLOGDUMP_PATH};
    for (const QString& argument : arguments) words.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, ZRNETLOGDUMP_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(errorWrite);
    if (spawned != 0) return run;

    const auto readable = [](int fd, std::string& into) {
        char block[65536];
        const ssize_t got = read(fd, block, sizeof block);
        if (got > 0) into.append(block, std::size_t(got));
        return got > 0;   // a terminal whose other side has closed reads as an error (EIO)
    };
    const auto start = std::chrono::steady_clock::now();
    bool outOpen = true;
    bool errorOpen = true;
    while (outOpen || errorOpen) {
        const bool paused = std::chrono::steady_clock::now() - start < pause;
        const bool readError = !paused || errorTo != ErrorTo::OutputsTerminal;
        pollfd fds[2] = {{errorRead, short(readError ? POLLIN : 0), 0}, {out[0], short(paused ? 0 : POLLIN), 0}};
        poll(fds, 2, 50);
        if (errorOpen && readError && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) errorOpen = readable(errorRead, run.err);
        if (outOpen && !paused && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) outOpen = readable(out[0], run.out);
    }
    close(out[0]);
    close(errorRead);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The lines a terminal shows after the bytes: a carriage return goes back to
// the line's start, later characters overwrite earlier ones.
std::vector<std::string> shownLines(const std::string& bytes) {
    std::vector<std::string> lines{""};
    std::size_t column = 0;
    for (const char c : bytes) {
        if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column < line.size()) line[column] = c;
            else line += c;
            ++column;
        }
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

// A run of more than a second with standard error on a terminal shows the
// progress line and takes it away again before the debug channel's text and
// at the end; on a pipe there is none, and standard output is the same
// either way.
TEST_F(ZrNetLogDump, ProgressOnATerminalOnly) {
    const QString generated = dir.filePath("generated");
    QDir().mkdir(generated);
    QProcess gen;
    gen.start(QStringLiteral(ZRNETLOGGEN_PATH), {generated, "2", "5"});
    ASSERT_TRUE(gen.waitForFinished(120000));
    const QString game = generated + "/Game.log";
    std::FILE* file = std::fopen(game.toLocal8Bit().constData(), "ab");
    writeLogEntry(file, 1, 10000000, kInvalid);   // the debug channel's text, at the end
    std::fclose(file);
    const std::string debug = "Invalid Game2Cli message (3)\n";

    const SlowRun onTerminal = runSlowly({game}, ErrorTo::Terminal, std::chrono::milliseconds(1500));
    EXPECT_EQ(onTerminal.exitCode, 0);
    EXPECT_NE(onTerminal.err.find(" MB read, "), std::string::npos) << onTerminal.err;
    EXPECT_NE(onTerminal.err.find(" messages, "), std::string::npos);
    // What stays on the screen: the debug text on a line of its own, nothing after it.
    EXPECT_EQ(shownLines(onTerminal.err), (std::vector<std::string>{"Invalid Game2Cli message (3)", ""}));

    const SlowRun onPipe = runSlowly({game}, ErrorTo::Pipe, std::chrono::milliseconds(1500));
    EXPECT_EQ(onPipe.exitCode, 0);
    EXPECT_EQ(onPipe.err, debug);
    EXPECT_GT(onPipe.out.size(), 2u << 20);
    EXPECT_TRUE(onPipe.out == onTerminal.out);

    // A quick run draws nothing, on a terminal too.
    const SlowRun quick = runSlowly({writeLog("GateKeeper.log", {{0, kPing}})}, ErrorTo::Terminal, std::chrono::milliseconds(0));
    EXPECT_EQ(quick.exitCode, 0);
    EXPECT_EQ(quick.err, "");

    // When the tree goes to the same terminal, no progress line is drawn
    // between its lines: the terminal shows the tree's lines and, between two
    // of them, the debug text, nothing else, however long the run (it waits
    // on the terminal).
    const SlowRun together = runSlowly({game}, ErrorTo::OutputsTerminal, std::chrono::milliseconds(1500));
    EXPECT_EQ(together.exitCode, 0);
    EXPECT_EQ(together.err.find(" MB read, "), std::string::npos);
    std::string shown = "\n" + together.err;
    shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());   // the terminal's CR LF line ends
    const std::size_t debugAt = shown.find("\n" + debug);
    ASSERT_NE(debugAt, std::string::npos) << shown.substr(shown.find(debug) > 300 ? shown.find(debug) - 300 : 0, 600);
    shown.erase(debugAt + 1, debug.size());
    EXPECT_TRUE(shown.substr(1) == onPipe.out) << shown.size() - 1 << " bytes, not " << onPipe.out.size();
}

// The text tree of messages, as the text output writes it.
std::string textTreeOf(const std::vector<const FilterCaseMessage*>& messages) {
    std::string text;
    for (const FilterCaseMessage* message : messages) {
        for (const FilterCaseLine& line : message->lines) {
            QString escaped = line.text;
            escaped.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\n"), QLatin1String("\\n"));
            text += std::string(std::size_t(line.depth) * 2, ' ') + escaped.toStdString() + "\n";
        }
    }
    return text;
}

std::string jsonLinesOf(const std::vector<const FilterCaseMessage*>& messages) {
    std::string text;
    for (const FilterCaseMessage* message : messages) text += message->jsonLine.toStdString() + "\n";
    return text;
}

// Every row of the filter cases through the real program, on the generated
// and the hostile logs at once: a syntax error exits 2 with its column, the
// expression and a caret under the column; an expression prints exactly the
// messages its row's own reading selects, whole and in the order of the
// unfiltered output, as JSON lines and as text.
TEST_F(ZrNetLogDump, FilterSelectsWhatEachCaseSays) {
    writeFilterCaseLogs(dir.path());
    const QStringList logs = {dir.filePath("generated"), dir.filePath("hostile")};
    // With the pairing's lines, as the window shows every message.
    const DumpRun all = runDump(QStringList{"--json-lines", "--transactions"} + logs);
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const std::vector<FilterCaseMessage> messages = filterCaseMessagesOf(QByteArray::fromStdString(all.out));
    ASSERT_GT(messages.size(), 1000u);
    // Rows that select nothing from these logs, by what the logs hold.
    const std::vector<std::string> selectingNothing = {"\"Player ID\" == 1234", "not (c2s or s2c)"};
    for (const FilterCase& row : filterCases()) {
        SCOPED_TRACE(row.expression);
        const QString expression = QString::fromUtf8(row.expression);
        const DumpRun run = runDump(QStringList{"--json-lines", "--transactions", "--filter", expression} + logs);
        if (row.errorColumn != 0) {
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "zrNetLogDump: --filter: column " + std::to_string(row.errorColumn) + ": " + row.problem +
                                   "\n  " + row.expression + "\n  " +
                                   std::string(std::size_t(row.errorColumn - 1), ' ') + "^\n");
            continue;
        }
        std::vector<const FilterCaseMessage*> selected;
        for (const FilterCaseMessage& message : messages)
            if (row.selects(message)) selected.push_back(&message);
        const bool empty = std::find(selectingNothing.begin(), selectingNothing.end(), row.expression) != selectingNothing.end();
        EXPECT_EQ(selected.empty(), empty) << selected.size();
        EXPECT_LT(selected.size(), messages.size());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.out == jsonLinesOf(selected)) << run.out.size() << " bytes, not " << jsonLinesOf(selected).size();
        const DumpRun text = runDump(QStringList{"--transactions", "--filter", expression} + logs);
        EXPECT_EQ(text.exitCode, 0);
        EXPECT_TRUE(text.out == textTreeOf(selected));
    }
}

// --filter, given twice, and the shorthands hold together; a file or a
// direction that the filters rule out is not read at all (a malformed Auth
// log goes unnoticed), and the statistics list only what could be selected.
TEST_F(ZrNetLogDump, FiltersCombineAndWhatTheyRuleOutIsNotRead) {
    writeFilterCaseLogs(dir.path());
    const QString generated = dir.filePath("generated");
    std::FILE* auth = std::fopen(QFile::encodeName(generated + "/Auth.log").constData(), "ab");
    std::fputs("[>>> 1]\nzz\n", auth);
    std::fclose(auth);
    const DumpRun all = runDump({"--json-lines", "--protocol", "game", generated});
    ASSERT_EQ(all.exitCode, 0);
    std::vector<const FilterCaseMessage*> selected;
    const std::vector<FilterCaseMessage> messages = filterCaseMessagesOf(QByteArray::fromStdString(all.out));
    for (const FilterCaseMessage& message : messages) {
        const bool holds = message.direction == 1 &&
                           std::any_of(message.lines.begin(), message.lines.end(), [](const FilterCaseLine& line) {
                               return line.text.contains("player", Qt::CaseInsensitive);
                           }) &&
                           message.lines.front().text.endsWith("_PropagateBuffer");
        if (holds) selected.push_back(&message);
    }
    ASSERT_FALSE(selected.empty());
    const DumpRun run = runDump({"--filter", "game or gatekeeper", "--match", "PLAYER", "--filter", "not gatekeeper",
                                 "--direction", "s2c", "--name", "*_PropagateBuffer", "--json-lines", generated});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out == jsonLinesOf(selected));

    const DumpRun stats = runDump({"--stats", "--json", "--filter", "game and c2s", generated});
    EXPECT_EQ(stats.exitCode, 0) << stats.err;
    const QJsonArray sections = QJsonDocument::fromJson(QByteArray::fromStdString(stats.out)).array();
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0]["protocol"].toString(), "Game");
    EXPECT_EQ(sections[0]["direction"].toString(), "c2s");
    // The Auth log is read when the filter can select its messages.
    const DumpRun withAuth = runDump({"--filter", "c2s", generated});
    EXPECT_EQ(withAuth.exitCode, 1);
}

// Each line of --json-lines is a JSON object of its own: the message's time
// text, stamp, protocol, direction and name, and the very tree --json writes
// for it; the same with --time-order, in the order of the text tree.
TEST_F(ZrNetLogDump, JsonLinesHoldOneMessageEach) {
    writeFilterCaseLogs(dir.path());
    const QStringList logs = {dir.filePath("generated"), dir.filePath("hostile")};
    for (const bool timeOrder : {false, true}) {
        SCOPED_TRACE(timeOrder ? "in time order" : "in input order");
        const QStringList order = timeOrder ? QStringList{"--time-order"} : QStringList{};
        const DumpRun lines = runDump(order + QStringList{"--json-lines"} + logs);
        const DumpRun json = runDump(order + QStringList{"--json"} + logs);
        const DumpRun text = runDump(order + logs);
        ASSERT_EQ(lines.exitCode, 0);
        const QJsonArray trees = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
        const QList<QByteArray> rows = QByteArray::fromStdString(lines.out).split('\n');
        ASSERT_EQ(rows.size(), trees.size() + 1);
        EXPECT_TRUE(rows.back().isEmpty());
        for (qsizetype i = 0; i < trees.size(); ++i) {
            QJsonParseError error;
            const QJsonObject message = QJsonDocument::fromJson(rows[i], &error).object();
            ASSERT_EQ(error.error, QJsonParseError::NoError) << rows[i].left(200).toStdString();
            ASSERT_EQ(message.keys(), (QStringList{"direction", "name", "protocol", "stamp", "time", "tree"}));
            const QJsonObject tree = trees[i].toObject();
            EXPECT_EQ(message["tree"].toObject(), tree);
            const QString top = tree["text"].toString();
            EXPECT_EQ(message["time"].toString(), top.section(' ', 0, 0));
            EXPECT_EQ(message["direction"].toString(), top.section(' ', 1, 1) == "-->" ? "c2s" : "s2c");
            EXPECT_EQ(message["name"].toString(), top.section(' ', 2));
            const qint64 stamp = message["stamp"].toInteger();
            EXPECT_EQ(QStringLiteral("%1.%2").arg(stamp / 10000000, 5, 10, QLatin1Char('0')).arg(stamp / 10000 % 1000, 3, 10, QLatin1Char('0')),
                      message["time"].toString());
            EXPECT_TRUE(QStringList({"GateKeeper", "Auth", "Game"}).contains(message["protocol"].toString()));
        }
        std::vector<const FilterCaseMessage*> all;
        const std::vector<FilterCaseMessage> messages = filterCaseMessagesOf(QByteArray::fromStdString(lines.out));
        for (const FilterCaseMessage& message : messages) all.push_back(&message);
        EXPECT_TRUE(textTreeOf(all) == text.out);
    }
    const DumpRun none = runDump({"--json-lines", "--filter", "not (c2s or s2c)", logs[0]});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
}

// A log file that is not laid out as the writer lays it out stops at the
// problem: what was decoded before it is printed (both directions), then the
// file, the line and the problem, and the exit status is 1. One small file
// per kind of problem, after two good entries.
TEST_F(ZrNetLogDump, MalformedLogsStopAtTheLineWithTheProblem) {
    const std::string good = "[>>> 10010000]\n00 00 05 00 00 00 07 00 00 00 00 00 00 00\n[<<< 10020000]\n"
                             "02 00 09 00 00 00 01 00 61 00\n";
    const std::string decoded = "00001.001 --> Cli2GateKeeper_PingRequest\n  Ping Time: 5 ms\n  Trans ID: 7\n"
                                "00001.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply\n"
                                "  Trans ID: 9\n  Address: a\n";
    const std::string request = decoded.substr(0, decoded.find("00001.002"));
    const struct {
        const char* name;
        std::string contents;
        std::string problem;   // after "FILE:"
        bool replyDecoded = true;
    } cases[] = {
        {"a character that is no hexadecimal digit", good + "[>>> 10030000]\n00 zz 01\n",
         "6: \"zz\" is not a byte in hexadecimal"},
        {"a byte cut by the end of the file", good + "[>>> 10030000]\n00 0", "6: \"0\" is cut short: a byte takes two hexadecimal digits"},
        {"a byte cut by the line end", good + "[>>> 10030000]\n00 0\n[>>> 10040000]\n",
         "6: \"0\" is cut short: a byte takes two hexadecimal digits"},
        {"a wrong mark", good + "[=== 10030000]\n00\n", "5: \"[=== 10030000]\" is not a log entry header such as \"[>>> 1234]\""},
        {"a header without its bracket", good + "[>>> 10030000\n00\n",
         "5: \"[>>> 10030000\" is not a log entry header: it has no closing \"]\""},
        {"a stamp that is not a number", good + "[>>> 1003x]\n00\n",
         "5: \"[>>> 1003x]\" is not a log entry header: its time stamp \"1003x\" is not a number"},
        {"a note after the entries", good + "[note] Door01 opened\n",
         "5: \"[note] Door01 opened\" is not a log entry header such as \"[>>> 1234]\""},
        // Below an entry's header, a line is one of its byte lines.
        {"a note inside an entry", good + "Door01 opened\n", "5: \"Do\" is not a byte in hexadecimal", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString log = dir.filePath("GateKeeper.log");
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(c.contents));
        file.close();
        for (const QStringList& options : {QStringList{}, QStringList{"--time-order"}}) {
            const DumpRun run = runDump(options + QStringList{log});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, c.replyDecoded ? decoded : request);
            EXPECT_EQ(run.err, "[getChunk]\nUnexpected character in input\n" + log.toStdString() + ":" + c.problem + "\n");
        }
    }
}

// The other files are decoded whole; each malformed one is named at the end.
// A text file named as a log stops at its first line.
TEST_F(ZrNetLogDump, MalformedLogsAreNamedAfterEveryFileIsDecoded) {
    const QString capture = dir.filePath("capture");
    ASSERT_TRUE(QDir().mkdir(capture));
    writeStampedLog("capture/GateKeeper.log", {{0, 10010000, kPing}});
    QFile game(capture + "/Game.log");
    ASSERT_TRUE(game.open(QIODevice::WriteOnly));
    game.write("Tomas left the Workshop\nDoor01 stays shut\n");
    game.close();
    QFile authFile(capture + "/Auth.log");
    ASSERT_TRUE(authFile.open(QIODevice::WriteOnly));
    authFile.write("[<<< 10020000]\n03 00 05 00 00 00\n[<<< 2]\n0\n");
    authFile.close();
    const DumpRun run = runDump({capture});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "00001.001 --> Cli2GateKeeper_PingRequest\n  Ping Time: 5 ms\n  Trans ID: 7\n  Payload: 3 bytes\n"
                       "00001.002 <-- Auth2Cli_ClientRegisterReply\n  Challenge: 5\n");
    const std::string unexpected = "[getChunk]\nUnexpected character in input\n";
    EXPECT_EQ(run.err, unexpected + unexpected + capture.toStdString() +
                           "/Auth.log:4: \"0\" is cut short: a byte takes two hexadecimal digits\n" + capture.toStdString() +
                           "/Game.log:1: \"Tomas left the Workshop\" is not a log entry header such as \"[>>> 1234]\"\n");
}

// A log copied through a Windows checkout, every line feed a CR LF, reads as
// the log itself.
TEST_F(ZrNetLogDump, LogsWithTwoCharacterLineEndsReadTheSame) {
    PayloadBuilder longPing;
    longPing.u16(0).u32(5).u32(7).u32(20);
    for (int i = 0; i < 20; ++i) longPing.u8(uint8_t(i * 13));
    const QString log = writeLog("GateKeeper.log", {{0, longPing}, {1, kReply}, {0, kPing}, {1, {}}});
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray crlf = file.readAll();
    file.close();
    crlf.replace("\n", "\r\n");
    const QString copied = dir.filePath("copied/GateKeeper.log");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("copied")));
    QFile copy(copied);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(crlf);
    copy.close();
    const DumpRun original = runDump({log});
    const DumpRun read = runDump({copied});
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.err, "");
    EXPECT_EQ(read.out, original.out);
    EXPECT_NE(read.out.find("  Payload: 20 bytes\n"), std::string::npos);
}

}  // namespace
