// Runs the real zrNetLogDump program on log files written for the test.
#include "capture/log_file.h"
#include "testing/creatable_builder.h"
#include "testing/auth_payload.h"
#include "testing/hostile_messages.h"
#include "testing/payload_builder.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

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

// Nothing is written when an input cannot be read: a directory, a device, a
// file whose reading fails (the process's own memory, unmapped at offset 0).
TEST_F(ZrNetLogDump, InputsThatCannotBeReadExitOne) {
    const QString log = writeLog("GateKeeper.log", {{0, kPing}});
    const QString directory = dir.filePath("Game.log");
    ASSERT_TRUE(QDir().mkdir(directory));
    const struct {
        QStringList arguments;
        std::string err;
    } cases[] = {
        {{log, directory}, "Not a regular file: " + directory.toStdString() + "\n"},
        {{"--protocol", "game", "/dev/zero"}, "Not a regular file: /dev/zero\n"},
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

TEST_F(ZrNetLogDump, UsageErrorsExitTwo) {
    const QString log = writeLog("other.log", {{0, kPing}});
    const QStringList cases[] = {{}, {log}, {"--protocol", "http", log}, {"--protocol"}, {"--xml", log}};
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const DumpRun run = runDump(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("usage: zrNetLogDump [--json] [--protocol gatekeeper|auth|game] FILE...\n"),
                  std::string::npos);
        EXPECT_EQ(run.out, "");
    }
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

}  // namespace
