#include "capture/record_loop.h"

#include "diagnostics/debug_channel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> record(uint32_t protocol, uint32_t direction, uint32_t stamp, const std::vector<uint8_t>& payload,
                            uint64_t declaredLength = UINT64_MAX) {
    NetLogHeader header{protocol, direction, stamp, declaredLength == UINT64_MAX ? payload.size() : declaredLength};
    uint8_t bytes[NetLogHeader::kSize];
    header.serialize(bytes);
    std::vector<uint8_t> stream(bytes, bytes + sizeof bytes);
    stream.insert(stream.end(), payload.begin(), payload.end());
    return stream;
}

std::string contentsOf(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::getc(file)) != EOF;) text += char(c);
    return text;
}

// Runs the loop over an in-memory stream: a read at its very end finds it
// ended in order, a read beyond it fails.
struct LoopRun {
    explicit LoopRun(const std::vector<uint8_t>& stream) {
        for (std::FILE*& file : logs.files) file = std::tmpfile();
        DebugSink previous = setDebugSink([this](std::string_view text) { debug.append(text); });
        std::size_t position = 0;
        end = runRecordLoop(
            [&](void* buffer, std::size_t bytes) {
                reads.push_back(bytes);
                if (position == stream.size()) return ReadResult::Ended;
                if (stream.size() - position < bytes) return ReadResult::Failed;
                std::memcpy(buffer, stream.data() + position, bytes);
                position += bytes;
                return ReadResult::Complete;
            },
            logs, [this](LogRecord r) { delivered.push_back(std::move(r)); });
        setDebugSink(std::move(previous));
        for (int i = 0; i < kProtocolCount; ++i) texts[i] = contentsOf(logs.files[i]);
    }
    ~LoopRun() {
        for (std::FILE* file : logs.files) std::fclose(file);
    }
    CaptureLogs logs;
    std::string texts[kProtocolCount];
    std::vector<LogRecord> delivered;
    std::vector<std::size_t> reads;
    std::string debug;
    CaptureEnd end;
};

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(RecordLoop, LogsQueuesAndRoutesEveryRecord) {
    const LoopRun run(concat({
        record(2, 0, 7, {0, 0, 1, 0, 0, 0}),
        record(4, 1, 4294967295u, {0xAB}),
        record(5, 0, 3, {}),
    }));
    EXPECT_EQ(run.end, CaptureEnd::ClientClosed);
    EXPECT_EQ(run.texts[0], "[>>> 7]\n00 00 01 00 00 00\n");
    EXPECT_EQ(run.texts[1], "[<<< -1]\nAB\n");
    EXPECT_EQ(run.texts[2], "[>>> 3]\n");
    ASSERT_EQ(run.delivered.size(), 3u);
    EXPECT_EQ(run.delivered[0].protocolIndex, 0);
    EXPECT_EQ(run.delivered[0].payload, (std::vector<uint8_t>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(run.delivered[1].protocolIndex, 1);
    EXPECT_EQ(run.delivered[1].direction, 1);
    EXPECT_EQ(run.delivered[1].timeStamp, 4294967295u);
    EXPECT_EQ(run.delivered[2].protocolIndex, 2);
    EXPECT_TRUE(run.delivered[2].payload.empty());
    EXPECT_EQ(run.debug, "");
    // An empty payload is not read at all.
    EXPECT_EQ(run.reads, (std::vector<std::size_t>{24, 6, 24, 1, 24, 24}));
}

TEST(RecordLoop, UnsupportedProtocolIsDroppedAndTheNextRecordHandled) {
    const LoopRun run(concat({record(3, 0, 1, {1, 2, 3}), record(2, 0, 2, {9})}));
    EXPECT_EQ(run.debug, "[queueMessage]\nUnsupported protocol 3\n");
    ASSERT_EQ(run.delivered.size(), 1u);
    EXPECT_EQ(run.delivered[0].payload, std::vector<uint8_t>{9});
    EXPECT_EQ(run.texts[0], "[>>> 2]\n09\n");
    EXPECT_EQ(run.texts[1] + run.texts[2], "");
}

TEST(RecordLoop, AnyNonzeroDirectionIsServerToClient) {
    const LoopRun run(record(5, 7, 1, {0x10}));
    ASSERT_EQ(run.delivered.size(), 1u);
    EXPECT_EQ(run.delivered[0].direction, 1);
    EXPECT_EQ(run.texts[2], "[<<< 1]\n10\n");
}

TEST(RecordLoop, OversizedPayloadEndsTheCaptureWithoutAllocating) {
    const LoopRun run(concat({record(2, 0, 1, {}, 67108865), record(2, 0, 2, {1})}));
    EXPECT_EQ(run.end, CaptureEnd::PayloadTooLarge);
    EXPECT_EQ(run.debug, "[queueMessage]\nPayload too large (67108865 bytes)\n");
    EXPECT_TRUE(run.delivered.empty());
    EXPECT_EQ(run.reads, std::vector<std::size_t>{24});
}

// Only an end between two records is the client's orderly end; one inside a
// header or a payload is a failure, and the record cut delivers nothing.
TEST(RecordLoop, StreamEndingInsideARecordFailsAndDeliversNothingOfIt) {
    const std::vector<uint8_t> whole = concat({record(2, 0, 1, {9}), record(2, 0, 2, {1, 2, 3, 4})});
    struct Case {
        const char* name;
        std::size_t bytesCut;
        CaptureEnd end;
    };
    const Case cases[] = {
        {"whole", 0, CaptureEnd::ClientClosed},
        {"inside the payload", 1, CaptureEnd::ReadFailed},
        {"after the header", 4, CaptureEnd::ReadFailed},
        {"inside the header", 5, CaptureEnd::ReadFailed},
        {"before the header", 28, CaptureEnd::ClientClosed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopRun run(std::vector<uint8_t>(whole.begin(), whole.end() - std::ptrdiff_t(c.bytesCut)));
        EXPECT_EQ(run.end, c.end);
        ASSERT_EQ(run.delivered.size(), c.bytesCut == 0 ? 2u : 1u);
        EXPECT_EQ(run.texts[0], c.bytesCut == 0 ? "[>>> 1]\n09\n[>>> 2]\n01 02 03 04\n" : "[>>> 1]\n09\n");
        EXPECT_EQ(run.debug, "");
    }
}

}  // namespace
