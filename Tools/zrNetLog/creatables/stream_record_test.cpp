#include "creatables/stream_record.h"

#include "protocol/decode_error.h"
#include "protocol/message_budget.h"
#include "testing/creatable_builder.h"

#include <gtest/gtest.h>

namespace {

// Each case reads records of a message of its own, with a whole budget.
class StreamRecord : public ::testing::Test {
protected:
    StreamRecord() { startMessageBudget(); }
};

std::vector<uint8_t> sequence(std::size_t count) {
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = uint8_t(i * 7 + 1);
    return bytes;
}

std::vector<uint8_t> contentOf(Substream& substream) {
    std::vector<uint8_t> bytes(substream.queue().remaining());
    substream.queue().read(bytes.data(), bytes.size());
    return bytes;
}

struct RecordCase {
    const char* name;
    std::vector<uint8_t> record;
    std::vector<uint8_t> content;   // of the substream
};

TEST_F(StreamRecord, StoredAndCompressedRecords) {
    const std::vector<uint8_t> object = sequence(300);
    std::vector<uint8_t> halfInflated(300, 0);   // the record claims more than its zlib stream holds
    std::copy_n(object.begin(), 200, halfInflated.begin());
    PayloadBuilder compressed;
    appendStreamRecord(compressed, object, true);
    PayloadBuilder shortClaim;
    appendStreamRecord(shortClaim, std::vector<uint8_t>(object.begin(), object.begin() + 200), true);
    std::vector<uint8_t> claimsMore = shortClaim.take();
    claimsMore[0] = 44;   // full length 300 (0x12c), little-endian
    claimsMore[1] = 1;
    const RecordCase cases[] = {
        {"stored: the full length is not used", PayloadBuilder().u32(100).u8(0).u32(6).hex("2b 02 01 02 03 04"),
         {0x2b, 0x02, 1, 2, 3, 4}},
        {"stored with another type", PayloadBuilder().u32(3).u8(1).u32(3).hex("01 02 03"), {1, 2, 3}},
        {"empty", PayloadBuilder().u32(0).u8(0).u32(0), {}},
        {"compressed: the class id stays, the rest is inflated", compressed, object},
        {"compressed: places that inflation leaves stay zero", claimsMore, halfInflated},
        {"compressed with a full length below 2 is taken as stored", PayloadBuilder().u32(1).u8(2).u32(3).hex("aa bb cc"),
         {0xaa, 0xbb, 0xcc}},
        {"compressed with a stored length below 2 is taken as stored", PayloadBuilder().u32(50).u8(2).u32(1).hex("aa"),
         {0xaa}},
        {"compressed with a broken zlib stream", PayloadBuilder().u32(6).u8(2).u32(5).hex("6b 02 ff ff ff"),
         {0x6b, 0x02, 0, 0, 0, 0}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkQueue queue;
        queue.push(c.record, 1);
        queue.push({0xEE}, 2);
        Substream substream = readStreamRecord(queue);
        EXPECT_EQ(queue.consumed(), c.record.size());
        EXPECT_TRUE(Substream::holds(substream.queue()));
        EXPECT_EQ(substream.queue().frontTime(), 0u);
        EXPECT_EQ(contentOf(substream), c.content);
    }
}

// A garbled length must not allocate gigabytes: the record is refused after
// its three header fields, before its stored bytes are read.
TEST_F(StreamRecord, LengthsAbove64MiBAreRefused) {
    struct LimitCase {
        const char* name;
        std::vector<uint8_t> record;
        const char* error;
    };
    const LimitCase cases[] = {
        {"full length", PayloadBuilder().u32(67108865).u8(2).u32(10).zeros(10), "Field too large (67108865 bytes)"},
        {"stored length", PayloadBuilder().u32(10).u8(0).u32(4294967295u).zeros(10),
         "Field too large (4294967295 bytes)"},
        {"full length of a stored record", PayloadBuilder().u32(4000000000u).u8(0).u32(2).zeros(2),
         "Field too large (4000000000 bytes)"},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkQueue queue;
        queue.push(c.record, 1);
        try {
            readStreamRecord(queue);
            ADD_FAILURE() << "no error";
        } catch (const DecodeError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_EQ(queue.consumed(), 9u);
    }
}

TEST_F(StreamRecord, LengthOfExactly64MiBIsRead) {
    ChunkQueue queue;
    queue.push(PayloadBuilder().u32(67108864).u8(2).u32(2).hex("26 02"), 1);
    Substream substream = readStreamRecord(queue);
    EXPECT_EQ(substream.queue().remaining(), 67108864u);
}

TEST_F(StreamRecord, RecordCutShortEndsTheMessage) {
    ChunkQueue queue;
    queue.push(PayloadBuilder().u32(10).u8(0).u32(10).zeros(4), 1);
    EXPECT_THROW(readStreamRecord(queue), NoMoreBytes);
}

}  // namespace
