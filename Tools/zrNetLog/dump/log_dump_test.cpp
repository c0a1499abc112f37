#include "dump/log_dump.h"

#include "capture/log_file.h"
#include "game/message_queues.h"
#include "testing/creatable_builder.h"
#include "testing/decode_harness.h"
#include "testing/payload_builder.h"
#include "testing/sample_traffic.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One log entry, or (direction -1) raw text written as it stands.
struct Entry {
    int direction;
    std::vector<uint8_t> payload;
    std::string raw = "";
};

struct LogCase {
    const char* name;
    int protocolIndex;
    std::vector<std::vector<Entry>> files;   // decoded one after the other in one run
};

const std::string kMalformed = "[getChunk]\nUnexpected character in input\n";

class LogDump : public ::testing::Test {
protected:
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
    QTemporaryDir dir;
};

struct Output {
    std::string out;
    std::string debug;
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
    dumpLogs(inputs, buffer, format);
    return {buffer.data().toStdString(), capture.text()};
}

std::string withoutMalformedReport(std::string debug) {
    const std::size_t at = debug.find(kMalformed);
    if (at != std::string::npos) debug.erase(at, kMalformed.size());
    return debug;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

const std::vector<uint8_t> kPingRequest = PayloadBuilder().u16(0).u32(5).u32(7).u32(0);
const std::vector<uint8_t> kPingReply = PayloadBuilder().u16(0).u32(6).u32(8).u32(0);
const std::vector<uint8_t> kAddressReply = PayloadBuilder().u16(2).u32(9).netString("10.0.0.1");

std::vector<uint8_t> part(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t to) {
    return {bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(std::min(to, bytes.size()))};
}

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
        for (const TreeFormat format : {TreeFormat::Text, TreeFormat::Json}) {
            const Output whole = decodeWhole(inputs, format);
            const Output streamed = decodeStreaming(inputs, format);
            EXPECT_EQ(streamed.out, whole.out);
            // A malformed entry is reported once, when the reading reaches it.
            EXPECT_EQ(occurrences(streamed.debug, kMalformed), occurrences(whole.debug, kMalformed));
            EXPECT_EQ(withoutMalformedReport(streamed.debug), withoutMalformedReport(whole.debug));
        }
    }
}

TEST_F(LogDump, InputsThatCannotBeReadAreRefusedBeforeAnyOutput) {
    const std::vector<DumpInput> good = writeLogs({"good", 0, {{{0, kPingRequest}}}});
    const std::string missing = dir.filePath("missing").toStdString();
    const struct {
        std::vector<DumpInput> inputs;
        std::string failure;
    } cases[] = {
        {{good[0], {missing, 0}}, "Cannot open log file: " + missing},
        {{good[0], {dir.path().toStdString(), 0}}, "Not a regular file: " + dir.path().toStdString()},
        {{{"/dev/null", 0}}, "Not a regular file: /dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        try {
            checkDumpInputs(c.inputs);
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
    explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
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
    const std::vector<DumpInput> inputs = writeLogs({"long", 2, {sampleEntries(2, 3000, 4)}});
    DebugCapture capture;
    FullDevice device(1000);
    try {
        dumpLogs(inputs, device, TreeFormat::Text);
        ADD_FAILURE() << "the failed write went unnoticed";
    } catch (const DumpFailure& failure) {
        EXPECT_EQ(std::string(failure.what()), "Cannot write the output: No space left on device");
    }
}

}  // namespace
