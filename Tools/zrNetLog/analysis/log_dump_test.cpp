/*
 * Tests the dump by writing small log files to a temporary directory, running dumpLogs into a
 * memory buffer and comparing the text. The expected text comes from a second, simpler route:
 * whole files drained into one tree, a stable sort by unwrapped stamp, or a filter that works on
 * the printed text. Hand-made cases cover the edges, and generated sample traffic covers the
 * variety of messages. Helpers cut a text tree back into its messages, so that order and selection
 * can be checked without comparing trees by hand.
 */
#include "analysis/log_dump.h"

#include "capture/log_file.h"
#include "game/message_queues.h"
#include "testing/creatable_builder.h"
#include "testing/decode_harness.h"
#include "testing/payload_builder.h"
#include "testing/sample_traffic.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One log entry, or (direction -1) raw text written as it stands.
struct Entry {
    // 0 is client to server and 1 server to client; with a negative value payload is ignored and
    // raw goes into the file.
    int direction;
    std::vector<uint8_t> payload;
    std::string raw = "";
};

struct LogCase {
    const char* name;
    int protocolIndex;
    std::vector<std::vector<Entry>> files;   // decoded one after the other in one run
};

// What the debug output holds for one malformed entry, to be counted and cut out by the helpers
// below.
const std::string kMalformed = "[getChunk]\nUnexpected character in input\n";

// A record with a stamp of its own.
struct StampedEntry {
    int direction;
    uint32_t stamp;
    std::vector<uint8_t> payload;
};
struct StampedLog {
    int protocolIndex;
    std::vector<StampedEntry> entries;
};

class LogDump : public ::testing::Test {
protected:
    // Writes one file per log, with the stamps just as given, so a case can go back in time or
    // wrap. The names start with "s" and thus stay apart from those of writeLogs() in the same
    // directory.
    std::vector<DumpInput> writeStampedLogs(const std::vector<StampedLog>& logs) {
        std::vector<DumpInput> inputs;
        for (const StampedLog& log : logs) {
            const std::string path = dir.filePath(QStringLiteral("s%1").arg(inputs.size())).toStdString();
            std::FILE* file = std::fopen(path.c_str(), "wb");
            for (const StampedEntry& entry : log.entries)
                writeLogEntry(file, entry.direction, entry.stamp, entry.payload);
            std::fclose(file);
            inputs.push_back({path, log.protocolIndex});
        }
        return inputs;
    }
    // Writes one file per list of entries and invents the stamps: the first record gets 10010000,
    // the next 10020000, and so on. Raw text leaves the stamp as it is. An empty list makes an
    // empty file, which is a case of its own.
    std::vector<DumpInput> writeLogs(const LogCase& c) {
        std::vector<DumpInput> inputs;
        for (const std::vector<Entry>& entries : c.files) {
            const std::string path = dir.filePath(QString::number(inputs.size())).toStdString();
            std::FILE* file = std::fopen(path.c_str(), "wb");
            uint32_t stamp = 10000000;
            for (const Entry& entry : entries) {
                if (entry.direction < 0)
                    std::fputs(entry.raw.c_str(), file);
                else
                    writeLogEntry(file, entry.direction, stamp += 10000, entry.payload);
            }
            std::fclose(file);
            inputs.push_back({path, c.protocolIndex});
        }
        return inputs;
    }
    // Removed with its files when the test's fixture goes.
    QTemporaryDir dir;
};

struct Output {
    std::string out;
    std::string debug;
    std::string failure;   // what ended the run, after everything was written
};

// As the headless decoder wrote its tree before it streamed: every file
// queued whole and drained into one tree, written at the end.
Output decodeWhole(const std::vector<DumpInput>& inputs, TreeFormat format) {
    DebugCapture capture;
    DisplayTree tree;
    MessageQueues queues;
    for (const DumpInput& input : inputs) {
        std::FILE* file = std::fopen(input.path.c_str(), "rb");
        queueLogFile(file, input.protocolIndex, queues);
        queues.drain(tree);
        std::fclose(file);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeTree(tree, buffer, format);
    return {buffer.data().toStdString(), capture.text()};
}

Output decodeStreaming(const std::vector<DumpInput>& inputs, TreeFormat format) {
    DebugCapture capture;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::string failure;
    try {
        dumpLogs(inputs, buffer, format);
    } catch (const MalformedInputs& error) {
        failure = error.what();
    }
    return {buffer.data().toStdString(), capture.text(), failure};
}

// The two routes reach a malformed entry at different moments: one queues the whole file before
// decoding, the other reads on between messages. The report therefore sits at different places in
// the debug text and is cut out, first occurrence only, before the rest is compared.
std::string withoutMalformedReport(std::string debug) {
    const std::size_t at = debug.find(kMalformed);
    if (at != std::string::npos) debug.erase(at, kMalformed.size());
    return debug;
}

// Goes on one character after a hit, so overlapping hits count: "aa" is found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// 2 + 4 + 4 + 4 = 14 bytes, which is where the cut positions 5, 7 and 14 in the cases come from.
const std::vector<uint8_t> kPingRequest = PayloadBuilder().u16(0).u32(5).u32(7).u32(0);
const std::vector<uint8_t> kPingReply = PayloadBuilder().u16(0).u32(6).u32(8).u32(0);
const std::vector<uint8_t> kAddressReply = PayloadBuilder().u16(2).u32(9).netString("10.0.0.1");

// The bytes from "from" up to but not including "to". The end is clamped to the size, the start is
// not, so it must lie within the bytes.
std::vector<uint8_t> part(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t to) {
    return {bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(std::min(to, bytes.size()))};
}

// Keeps direction and payload of the sample records; the stamps are left to writeLogs(). The same
// seed gives the same entries.
std::vector<Entry> sampleEntries(int protocolIndex, std::size_t exchanges, uint32_t seed) {
    std::vector<Entry> entries;
    for (LogRecord& record : sampleRecords(protocolIndex, exchanges, seed))
        entries.push_back({record.direction, std::move(record.payload)});
    return entries;
}

// The streaming decoder writes the bytes that decoding each file whole into
// one tree wrote, in both formats, whatever the records hold: messages split
// over records with the other direction between them, empty records, a
// queue cleared by an invalid identifier, a malformed entry, a buffer whose
// length reaches into the next records, several files.
TEST_F(LogDump, WritesWhatDecodingWholeFilesWrote) {
    PayloadBuilder longBuffer;   // the object is followed by 9 bytes that its buffer length claims
    // The length 11 covers the two bytes of the last u16 and the 9 that follow. The case supplies
    // those 9 from the next two records of the same direction, 4 and 5 bytes long, with a record
    // of the other direction between them. The last record must then decode as a fresh message.
    longBuffer.u16(2).u32(0x8000).u32(11).u16(0x8000);
    const LogCase cases[] = {
        {"directions interleaved", 0, {{{0, kPingRequest}, {1, kPingReply}, {0, kPingRequest}, {1, kAddressReply}}}},
        {"a message split over records", 0,
         {{{0, part(kPingRequest, 0, 5)}, {1, kPingReply}, {0, part(kPingRequest, 5, 14)}, {0, kPingRequest}}}},
        {"empty records", 0, {{{0, {}}, {0, kPingRequest}, {1, {}}, {1, kPingReply}, {0, {}}, {1, {}}}}},
        {"an invalid identifier drops the rest of its queue", 0,
         {{{0, kPingRequest}, {0, {9, 0}}, {1, kPingReply}, {0, kPingRequest}, {1, kAddressReply}}}},
        {"the last message cut short", 0, {{{1, kPingReply}, {0, part(kPingRequest, 0, 7)}}}},
        {"a malformed entry ends the file", 0,
         {{{0, kPingRequest}, {1, kPingReply}, {-1, {}, "garbage\n"}, {0, kPingRequest}, {1, kPingReply}}}},
        {"a malformed entry at the start", 0, {{{-1, {}, "\n"}, {0, kPingRequest}}}},
        {"a buffer longer than its object", 2,
         {{{1, longBuffer.data()}, {1, {1, 2, 3, 4}}, {0, PayloadBuilder().u16(0).u32(1)}, {1, {5, 6, 7, 8, 9}},
           {1, PayloadBuilder().u16(0).u32(2)}}}},
        {"several files, one tree", 0, {{{1, kPingReply}, {0, kPingRequest}}, {}, {{0, {7, 0}}, {1, kAddressReply}}}},
        {"sample Auth traffic", 1, {sampleEntries(1, 40, 3)}},
        {"sample Game traffic", 2, {sampleEntries(2, 40, 3)}},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DumpInput> inputs = writeLogs(c);
        // Both routes read the same files again for each format, so a difference can only come
        // from the decoding or the writing.
        for (const TreeFormat format : {TreeFormat::Text, TreeFormat::Json}) {
            const Output whole = decodeWhole(inputs, format);
            const Output streamed = decodeStreaming(inputs, format);
            EXPECT_EQ(streamed.out, whole.out);
            // A malformed entry is reported once, when the reading reaches it,
            // and it fails the run once the tree is written.
            EXPECT_EQ(occurrences(streamed.debug, kMalformed), occurrences(whole.debug, kMalformed));
            // Apart from the malformed report, the debug lines must agree in text and order, not
            // just in number.
            EXPECT_EQ(withoutMalformedReport(streamed.debug), withoutMalformedReport(whole.debug));
            // The run must fail exactly when the reference met a malformed entry; on a mismatch
            // the failure text is printed.
            EXPECT_EQ(streamed.failure.empty(), occurrences(whole.debug, kMalformed) == 0) << streamed.failure;
        }
    }
}

TEST_F(LogDump, InputsThatCannotBeReadAreRefusedBeforeAnyOutput) {
    const std::vector<DumpInput> good = writeLogs({"good", 0, {{{0, kPingRequest}}}});
    const std::string missing = dir.filePath("missing").toStdString();
    const std::string nullDevice = QProcess::nullDevice().toStdString();
    // In the first two cases a readable file precedes the bad one, so the check has to go beyond
    // the first input. The directory and the null device both exist but are no regular files,
    // which is told apart from a file that is missing.
    const struct {
        std::vector<DumpInput> inputs;
        std::string failure;
    } cases[] = {
        {{good[0], {missing, 0}}, "Cannot open log file: " + missing},
        {{good[0], {dir.path().toStdString(), 0}}, "Not a regular file: " + dir.path().toStdString()},
        {{{nullDevice, 0}}, "Not a regular file: " + nullDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        try {
            checkDumpInputs(c.inputs);
            // Reached only when nothing was thrown, since an exception skips to the handler.
            ADD_FAILURE() << "accepted";
        } catch (const DumpFailure& failure) {
            EXPECT_EQ(failure.what(), c.failure);
        }
    }
    EXPECT_NO_THROW(checkDumpInputs(good));
}

// A device that takes only so many bytes, as a full disk does.
class FullDevice : public QIODevice {
public:
    // Opened right here, because QIODevice refuses writes while it is closed.
    explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    // Pure virtual in QIODevice, so it has to be there even though the device is opened for
    // writing only.
    qint64 readData(char*, qint64) override { return -1; }
    // Takes what still fits and reports an error only when nothing does. With room for 1000 bytes,
    // writes of 600 give 600, then 400, then -1, so the caller meets a short write before the
    // failure.
    qint64 writeData(const char*, qint64 bytes) override {
        const qint64 taken = std::min(bytes, room_);
        room_ -= taken;
        if (taken == 0) setErrorString(QStringLiteral("No space left on device"));
        return taken == 0 ? -1 : taken;
    }

private:
    qint64 room_;
};

// A write that fails stops the decoding: the rest of a long log is not decoded
// for nothing, and the failure names the device's error.
TEST_F(LogDump, AFailedWriteEndsTheRun) {
    // The tree of 3000 exchanges is far larger than the 1000 bytes the device takes, so the
    // failure falls in the middle of the decoding.
    const std::vector<DumpInput> inputs = writeLogs({"long", 2, {sampleEntries(2, 3000, 4)}});
    DebugCapture capture;
    FullDevice device(1000);
    try {
        dumpLogs(inputs, device, TreeFormat::Text);
        ADD_FAILURE() << "the failed write went unnoticed";
    } catch (const DumpFailure& failure) {
        // The device's own words must come through behind the fixed beginning.
        EXPECT_EQ(std::string(failure.what()), "Cannot write the output: No space left on device");
    }
}

// Lets exceptions through: the callers use files without malformed entries, where a DumpFailure is
// a failed test.
std::string dumpWith(const std::vector<DumpInput>& inputs, const DumpSettings& settings) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    dumpLogs(inputs, buffer, settings);
    return buffer.data().toStdString();
}

DumpSettings inTimeOrder(TreeFormat format = TreeFormat::Text) {
    DumpSettings settings;
    settings.format = format;
    settings.timeOrder = true;
    return settings;
}

// A text tree cut into its messages: each top line with the lines below it.
std::vector<std::string> messagesOf(const std::string& text) {
    std::vector<std::string> messages;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] != ' ') messages.emplace_back();
        messages.back() += line + '\n';
    }
    return messages;
}

// What tells the messages of a case apart: the Trans ID of a GateKeeper
// message, the ping time of a Game ping; -1 for a message without either.
std::vector<long> tagsOf(const std::string& text) {
    std::vector<long> tags;
    for (const std::string& message : messagesOf(text)) {
        long tag = -1;
        // The line break and exactly two spaces tie a label to a line right below the top line, so
        // the same words deeper in the tree don't count. Trans ID is tried first, since a
        // GateKeeper ping shows a ping time as well.
        for (const char* label : {"\n  Trans ID: ", "\n  Ping Time: "}) {
            const std::size_t at = message.find(label);
            if (at != std::string::npos) {
                tag = std::stol(message.substr(at + std::strlen(label)));
                break;
            }
        }
        tags.push_back(tag);
    }
    return tags;
}

// A GateKeeper ping (request or reply by its direction) and a Game ping,
// each tagged.
std::vector<uint8_t> gateKeeperPing(uint32_t tag) { return PayloadBuilder().u16(0).u32(0).u32(tag).u32(0); }
std::vector<uint8_t> gamePing(uint32_t tag) { return PayloadBuilder().u16(0).u32(tag); }

// Messages of several files, both directions and both protocols, in the order
// of their stamps; equal stamps in the default order (file, then client to
// server before server to client); a clock that wraps goes on in its next
// round; messages split over records, cut short or invalid keep their stamps.
TEST_F(LogDump, TimeOrderMergesTheStreamsByStamp) {
    const std::vector<uint8_t> ping1 = gateKeeperPing(1);
    // Tags are numbered by expected time order where possible, so timeOrder mostly reads 1, 2, 3.
    // In the wrapping case, stamps 50, 100 and 200 follow higher ones in their streams and count
    // as 4294967346, 4294967396 and 4294967496, behind the 4294900000 of message 3. In the split
    // case message 1 begins at 100 and is completed at 300; coming before the message at 200, it
    // shows that the stamp of its first record counts.
    const struct {
        const char* name;
        std::vector<StampedLog> logs;
        std::vector<long> inputOrder;
        std::vector<long> timeOrder;
    } cases[] = {
        {"a request and its reply",
         {{kGateKeeper, {{0, 100, gateKeeperPing(1)}, {1, 200, gateKeeperPing(2)}, {0, 300, gateKeeperPing(3)},
                         {1, 400, gateKeeperPing(4)}}}},
         {1, 3, 2, 4},
         {1, 2, 3, 4}},
        {"the files of a capture",
         {{kGateKeeper, {{0, 100, gateKeeperPing(1)}, {1, 400, gateKeeperPing(4)}}},
          {kGame, {{0, 200, gamePing(2)}, {1, 300, gamePing(3)}, {0, 500, gamePing(5)}}}},
         {1, 4, 2, 5, 3},
         {1, 2, 3, 4, 5}},
        {"equal stamps keep the default order",
         {{kGateKeeper, {{1, 100, gateKeeperPing(3)}, {0, 100, gateKeeperPing(1)}, {0, 100, gateKeeperPing(2)}}},
          {kGame, {{0, 100, gamePing(4)}}},
          {kGateKeeper, {{1, 100, gateKeeperPing(5)}}}},
         {1, 2, 3, 4, 5},
         {1, 2, 3, 4, 5}},
        {"the clock wraps",
         {{kGateKeeper, {{0, 4294000000u, gateKeeperPing(1)}, {1, 4294500000u, gateKeeperPing(2)},
                         {0, 100, gateKeeperPing(5)}, {1, 200, gateKeeperPing(6)}}},
          {kGame, {{0, 4294900000u, gamePing(3)}, {0, 50, gamePing(4)}}}},
         {1, 5, 2, 6, 3, 4},
         {1, 2, 3, 4, 5, 6}},
        {"a stream's first message counts in the clock's first round",
         {{kGateKeeper, {{0, 4294000000u, gateKeeperPing(2)}, {0, 100, gateKeeperPing(3)}}},
          {kGame, {{1, 50, gamePing(1)}}}},
         {2, 3, 1},
         {1, 2, 3}},
        {"a message split over records, one cut short before its Trans ID (its ping time 0 shows)",
         {{kGateKeeper, {{0, 100, part(ping1, 0, 5)}, {1, 200, gateKeeperPing(2)}, {0, 300, part(ping1, 5, 14)},
                         {0, 400, part(gateKeeperPing(3), 0, 7)}}}},
         {1, 0, 2},
         {1, 2, 0}},
        {"an invalid identifier ends its own stream only",
         {{kGateKeeper, {{0, 100, gateKeeperPing(1)}, {0, 150, {9, 0}}, {1, 200, gateKeeperPing(2)},
                         {0, 300, gateKeeperPing(3)}, {1, 400, gateKeeperPing(4)}}}},
         {1, -1, 2, 4},
         {1, -1, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DumpInput> inputs = writeStampedLogs(c.logs);
        DebugCapture capture;
        // The default order is checked on the same files, to show that the stamps have no say in
        // it.
        EXPECT_EQ(tagsOf(dumpWith(inputs, DumpSettings())), c.inputOrder);
        EXPECT_EQ(tagsOf(dumpWith(inputs, inTimeOrder())), c.timeOrder);
    }
}

TEST(UnwrappedClock, EachStampBelowTheLastStartsANewRound) {
    UnwrappedClock clock;
    const struct {
        uint32_t stamp;
        uint64_t unwrapped;
    } steps[] = {{4294967000u, 4294967000u}, {4294967000u, 4294967000u}, {5, (1ull << 32) + 5},
                 {4000000000u, (1ull << 32) + 4000000000u}, {3999999999u, (2ull << 32) + 3999999999u}, {0, 3ull << 32}};
    for (const auto& step : steps) EXPECT_EQ(clock.unwrap(step.stamp), step.unwrapped) << step.stamp;
}

// Sample traffic of the three protocols whose clock wraps inside the files
// (one message per record there): the time-ordered tree is the stable merge,
// by unwrapped stamp, of what the window's drain makes of each direction of
// each file alone.
TEST_F(LogDump, TimeOrderIsTheMergeOfWhatTheDrainMakesOfEachDirection) {
    std::mt19937 random(11);
    std::vector<StampedLog> logs;
    for (int protocolIndex : {kGateKeeper, kAuth, kGame, kGateKeeper}) {
        StampedLog log{protocolIndex, {}};
        // The files start 3, 6, 9 and 12 million units below the wrap. Steps average 100000, so
        // the first file wraps after about 30 records and the others later, which leaves the
        // streams in different rounds at the same time.
        uint32_t stamp = 4294967295u - 3000000u * uint32_t(logs.size() + 1);
        for (LogRecord& record : sampleRecords(protocolIndex, 40, random())) {
            // Overflows on purpose: unsigned arithmetic goes round at 2^32 just as the capture
            // clock does. A step may be 0, so equal stamps can occur within a file.
            stamp += std::uniform_int_distribution<uint32_t>(0, 200000)(random);
            log.entries.push_back({record.direction, stamp, std::move(record.payload)});
        }
        logs.push_back(std::move(log));
    }
    const std::vector<DumpInput> inputs = writeStampedLogs(logs);

    struct Message {
        uint64_t unwrapped;
        std::size_t stream;
        std::string text;
    };
    std::vector<Message> expected;
    DebugCapture capture;
    for (std::size_t file = 0; file < logs.size(); ++file) {
        for (int direction : {0, 1}) {
            // The position of the stream in the default order: file 1, client to server, is stream
            // 2. It decides between equal stamps of different streams.
            const std::size_t stream = file * 2 + std::size_t(direction);
            // New queues and a new tree per direction, so that the reference decodes a stream with
            // nothing from the others around it.
            MessageQueues queues;
            std::vector<uint32_t> stamps;
            for (const StampedEntry& entry : logs[file].entries) {
                if (entry.direction != direction) continue;
                queues.push({logs[file].protocolIndex, direction, entry.stamp, entry.payload});
                stamps.push_back(entry.stamp);
            }
            DisplayTree tree;
            queues.drain(tree);
            // Below, the nth message takes the nth stamp, which holds only if each record made
            // exactly one message; otherwise the comparison would mean nothing.
            ASSERT_EQ(std::size_t(tree.topCount()), stamps.size());
            // One clock per stream, because a round is counted within a stream and not across the
            // merge.
            UnwrappedClock clock;
            std::size_t index = 0;
            for (const DisplayNode* top = tree.firstTop(); top != nullptr; top = top->nextSibling()) {
                QBuffer text;
                text.open(QIODevice::WriteOnly);
                writeSubtreeText(*top, text);
                expected.push_back({clock.unwrap(stamps[index++]), stream, text.data().toStdString()});
            }
        }
    }
    // Within a stream, equal stamps compare as equal, and the stable sort then leaves those
    // messages in the order the drain gave them.
    std::stable_sort(expected.begin(), expected.end(), [](const Message& a, const Message& b) {
        return a.unwrapped != b.unwrapped ? a.unwrapped < b.unwrapped : a.stream < b.stream;
    });
    std::string expectedText;
    for (const Message& message : expected) expectedText += message.text;
    EXPECT_EQ(dumpWith(inputs, inTimeOrder()), expectedText);
}

// The test's own reading of the filters, on a message of the text tree.
struct TextFilter {
    std::vector<std::string> matches;     // lower case
    std::vector<std::string> nameGlobs;   // letters, digits, _ and * only
    int direction = -1;

    // The pattern must cover the whole text. Cli2Auth_* becomes the expression Cli2Auth_.* and
    // thus accepts any name with that beginning. Other characters go into the expression as they
    // are, hence the limit on what a glob may hold.
    static bool globMatches(const std::string& glob, const std::string& text) {
        return std::regex_match(text, std::regex(std::regex_replace(glob, std::regex("\\*"), ".*")));
    }

    bool holds(const std::string& message) const {
        // The arrow starts after the first space of the top line. It takes three characters and a
        // space, so the name begins four further on and runs to the end of the line.
        const std::size_t arrow = message.find(' ') + 1;
        if (direction >= 0 && message.compare(arrow, 3, direction == 0 ? "-->" : "<--") != 0) return false;
        const std::string name = message.substr(arrow + 4, message.find('\n') - arrow - 4);
        // The object's line, and the first "Game Message: " line of its subtree.
        std::vector<std::string> names{name};
        // Such a message carries an object, whose names count as well. The text is entered at its
        // "Type: " line; the line after that names the object, less its two spaces of indentation.
        if (name.find("_PropagateBuffer") != std::string::npos) {
            std::istringstream lines(message.substr(message.find("\n  Type: ") + 1));
            std::string line;
            std::getline(lines, line);
            if (std::getline(lines, line)) names.push_back(line.substr(2));
            // Lines with three or more spaces lie below the object. The first line indented less
            // ends its subtree, so a later part of the message cannot lend its name.
            while (std::getline(lines, line) && line.rfind("   ", 0) == 0) {
                const std::size_t at = line.find_first_not_of(' ');
                if (line.compare(at, 14, "Game Message: ") == 0) {
                    names.push_back(line.substr(at + 14));
                    break;
                }
            }
        }
        // Globs are joined by "and", but each may be met by a different one of the names.
        for (const std::string& glob : nameGlobs)
            if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return globMatches(glob, n); }))
                return false;
        // The texts in matches are lower case already, so lowering the message makes the search
        // ignore case. It covers the whole message, generated tree lines included, and all texts
        // must be found.
        std::string lower = message;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        for (const std::string& text : matches)
            if (lower.find(text) == std::string::npos) return false;
        return true;
    }
};

// The protocol and direction of a message by its name, as the statistics
// group them.
std::string sectionOf(const std::string& message) {
    const std::size_t arrow = message.find(' ') + 1;
    const std::string direction = message.compare(arrow, 3, "-->") == 0 ? "c2s" : "s2c";
    // The protocol is looked for between the arrow and the end of the top line. A name that is not
    // found gives npos, which is not below the line's end. "?" matches no section of the
    // statistics, so an unknown name shows up as a difference.
    for (const char* protocol : {"GateKeeper", "Auth", "Game"})
        if (message.find(std::string(protocol), arrow) < message.find('\n')) return std::string(protocol) + " " + direction;
    return "? " + direction;
}

// Every filter, alone and combined, in both orders and all outputs: the
// messages printed are whole messages of the unfiltered tree, exactly those
// the filters accept; JSON holds the same messages; the statistics count them.
TEST_F(LogDump, FiltersKeepWholeMessagesOfTheUnfilteredTree) {
    std::vector<StampedLog> logs;
    for (const auto& [protocolIndex, exchanges] : {std::pair{kGateKeeper, 60}, {kAuth, 60}, {kGame, 150}}) {
        StampedLog log{protocolIndex, {}};
        uint32_t stamp = 0;
        for (LogRecord& record : sampleRecords(protocolIndex, std::size_t(exchanges), 5))
            log.entries.push_back({record.direction, stamp += 70000, std::move(record.payload)});
        logs.push_back(std::move(log));
    }
    const std::vector<DumpInput> inputs = writeStampedLogs(logs);
    const struct {
        const char* name;
        std::vector<QString> matches;
        std::vector<QString> names;
        int direction;
    } cases[] = {
        {"a text in top lines, any case", {"PINGREQUEST"}, {}, -1},
        {"a text deep in a subtree", {"zrLoadAvatarMsg"}, {}, -1},
        {"a message name", {}, {"Cli2Auth_*"}, -1},
        {"the class a Game message carries", {}, {"zrNetMsgLoadClone"}, -1},
        {"the game message it carries", {}, {"zrLoadAvatarMsg"}, -1},
        {"a direction", {}, {}, 1},
        {"all of them at once", {"Trans ID"}, {"*Reply", "*2Cli_*"}, 1},
        {"two texts", {"ping", "trans"}, {}, 0},
        {"nothing matches", {"no such text anywhere"}, {}, -1},
    };
    DebugCapture capture;
    for (const bool timeOrder : {false, true}) {
        DumpSettings plain;
        plain.timeOrder = timeOrder;
        // The unfiltered tree in the same order is the stock from which the expected output is
        // picked.
        const std::vector<std::string> all = messagesOf(dumpWith(inputs, plain));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (timeOrder ? ", in time order" : ""));
            // A copy, so that filters of one case don't pile up in the next, while the order
            // stays.
            DumpSettings settings = plain;
            TextFilter expected;
            for (const QString& text : c.matches) {
                // Each condition goes to the real filter and to the test's own reading of it, the
                // latter in lower case as TextFilter wants it.
                settings.filter.addTextMatch(text);
                expected.matches.push_back(text.toLower().toStdString());
            }
            for (const QString& pattern : c.names) {
                settings.filter.addNamePattern(pattern);
                expected.nameGlobs.push_back(pattern.toStdString());
            }
            if (c.direction >= 0) settings.filter.setDirection(c.direction);
            expected.direction = c.direction;

            std::string wanted;
            std::map<std::string, std::map<std::string, int>> counts;   // section, name
            for (const std::string& message : all) {
                if (!expected.holds(message)) continue;
                wanted += message;
                const std::size_t arrow = message.find(' ') + 1;
                // Counted by the name in the top line, even where the filter matched the name of a
                // carried object.
                ++counts[sectionOf(message)][message.substr(arrow + 4, message.find('\n') - arrow - 4)];
            }
            const std::string text = dumpWith(inputs, settings);
            EXPECT_EQ(text, wanted);
            // Two empty texts would agree as well, so a case that is meant to find something must
            // do so.
            if (std::string(c.name) != "nothing matches") EXPECT_NE(text, "");

            settings.format = TreeFormat::Json;
            const QJsonArray json = QJsonDocument::fromJson(QByteArray::fromStdString(dumpWith(inputs, settings))).array();
            const std::vector<std::string> messages = messagesOf(wanted);
            // Ends the test on a mismatch, because the loop below uses the same index in both
            // lists.
            ASSERT_EQ(std::size_t(json.size()), messages.size());
            for (qsizetype i = 0; i < json.size(); ++i)
                EXPECT_EQ(json[i].toObject()["text"].toString().toStdString(), messages[std::size_t(i)].substr(0, messages[std::size_t(i)].find('\n')));

            // The format is still Json from the step before, so the statistics come as JSON and
            // can be parsed. The filter is unchanged too.
            settings.stats = true;
            std::map<std::string, std::map<std::string, int>> counted;
            for (const QJsonValue section :
                 QJsonDocument::fromJson(QByteArray::fromStdString(dumpWith(inputs, settings))).array()) {
                const std::string key = section["protocol"].toString().toStdString() + " " +
                                        section["direction"].toString().toStdString();
                // An entry is made in counted only for a row, so a section without messages leaves
                // no trace and the two maps can be compared as they are.
                for (const QJsonValue row : section["messages"].toArray())
                    counted[key][row["name"].toString().toStdString()] = row["count"].toInt();
            }
            EXPECT_EQ(counted, counts);
        }
    }
}

}  // namespace
