/*
 * Checks that ChunkQueue joins separately pushed chunks into one byte stream: reads and skips
 * cross chunk borders, finished chunks drop out, and the front chunk supplies the time stamp.
 * Further tests cover substreams, a queue that fetches its chunks from a callback, and passing
 * over the rest of a chunk. Where the chunks made by sequence() continue each other from 0, a
 * byte's value is also its position in the stream.
 */
#include "protocol/chunk_queue.h"

#include "protocol/decode_error.h"

#include <gtest/gtest.h>


namespace {

// Counts up from first, wrapping to 0 after 255: sequence(3, 4) gives 3, 4, 5, 6.
std::vector<uint8_t> sequence(uint8_t first, std::size_t count) {
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = uint8_t(first + i);
    return bytes;
}

TEST(ChunkQueue, ReadSpansChunksAndDropsEmptyOnes) {
    ChunkQueue queue;
    queue.push(sequence(0, 4), 11);
    queue.push({}, 12);
    queue.push(sequence(100, 8), 13);
    EXPECT_EQ(queue.frontTime(), 11u);
    uint8_t bytes[10] = {};
    // Takes all 4 bytes of the first chunk and 6 of the last one's 8, which leaves 2; the jump
    // from 3 to 100 marks the border.
    queue.read(bytes, sizeof bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 10), (std::vector<uint8_t>{0, 1, 2, 3, 100, 101, 102, 103, 104, 105}));
    EXPECT_EQ(queue.chunkCount(), 1u);
    EXPECT_EQ(queue.remaining(), 2u);
    EXPECT_EQ(queue.frontTime(), 13u);
    EXPECT_EQ(queue.consumed(), 10u);
}

TEST(ChunkQueue, ReadEndingAtAChunkEndRemovesTheChunk) {
    ChunkQueue queue;
    queue.push(sequence(0, 3), 1);
    queue.push(sequence(3, 5), 2);
    uint8_t bytes[3];
    queue.read(bytes, 3);
    // The finished chunk goes at the end of the read that empties it, not at the start of the
    // next, so frontTime() already belongs to the next message.
    EXPECT_EQ(queue.chunkCount(), 1u);
    EXPECT_EQ(queue.remaining(), 5u);
    EXPECT_EQ(queue.frontTime(), 2u);
}

TEST(ChunkQueue, EmptyChunkStaysUntilAReadPassesOverIt) {
    ChunkQueue queue;
    queue.push({}, 5);
    queue.push(sequence(0, 1), 6);
    EXPECT_EQ(queue.chunkCount(), 2u);
    EXPECT_EQ(queue.frontTime(), 5u);   // an empty record's stamp labels the next message
    // Reading no bytes does not pass over the empty chunk; the skip of one byte below does.
    queue.read(nullptr, 0);
    EXPECT_EQ(queue.chunkCount(), 2u);
    queue.skip(1);
    EXPECT_FALSE(queue.hasChunk());
}

TEST(ChunkQueue, SkipAndClear) {
    ChunkQueue queue;
    queue.push(sequence(0, 6), 1);
    queue.push(sequence(6, 6), 2);
    // Passes over bytes 0 to 5 of the first chunk and byte 6 of the second, so the next byte read
    // is 7.
    queue.skip(7);
    uint8_t byte;
    queue.read(&byte, 1);
    EXPECT_EQ(byte, 7);
    EXPECT_EQ(queue.consumed(), 8u);
    queue.clear();
    EXPECT_FALSE(queue.hasChunk());
    EXPECT_EQ(queue.remaining(), 0u);
    EXPECT_EQ(queue.frontTime(), 0u);
    // Counts the 7 bytes skipped and the 1 read, not the 4 that clear() threw away, and clear()
    // does not reset it.
    EXPECT_EQ(queue.consumed(), 8u);
}

TEST(ChunkQueue, AReadPastTheLastByteEndsTheMessage) {
    ChunkQueue queue;
    queue.push(sequence(0, 2), 1);
    uint8_t bytes[4];
    try {
        queue.read(bytes, 4);
        FAIL() << "read past the end returned";
    } catch (const NoMoreBytes& error) {
        EXPECT_STREQ(error.what(), "Message incomplete: no more data");
    }
    // A read that fails still uses up the bytes it found; they are not put back.
    EXPECT_EQ(queue.consumed(), 2u);
    EXPECT_THROW(queue.skip(1), NoMoreBytes);
}

TEST(ChunkQueue, SubstreamHoldsOneChunkWithStampZeroAndCannotGrow) {
    auto substream = ChunkQueue::substream(sequence(9, 3));
    EXPECT_EQ(substream->chunkCount(), 1u);
    EXPECT_EQ(substream->frontTime(), 0u);
    EXPECT_EQ(substream->remaining(), 3u);
    substream->skip(3);
    EXPECT_THROW(substream->skip(1), NoMoreBytes);
}

// A queue fed by a source takes each chunk only when it runs empty, and reads
// what a queue holding all the chunks at once would read.
TEST(ChunkQueue, ASourceFeedsTheQueueOnDemand) {
    std::vector<std::vector<uint8_t>> chunks = {sequence(0, 3), {}, sequence(3, 4), sequence(7, 2)};
    std::size_t handedOver = 0;
    ChunkQueue queue;
    queue.setChunkSource([&](std::vector<uint8_t>& bytes, uint32_t& timeStamp) {
        if (handedOver == chunks.size()) return false;
        timeStamp = uint32_t(10 + handedOver);
        bytes = chunks[handedOver++];
        return true;
    });
    EXPECT_EQ(handedOver, 0u);
    // Setting the source fetched nothing; asking an empty queue for a chunk does.
    EXPECT_TRUE(queue.hasChunk());
    EXPECT_EQ(handedOver, 1u);
    EXPECT_EQ(queue.frontTime(), 10u);
    uint8_t bytes[5];
    queue.read(bytes, 5);   // over the empty chunk into the third
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), sequence(0, 5));
    EXPECT_EQ(handedOver, 3u);
    // 3 + 4 bytes fetched less the 5 read; the last chunk's 2 bytes do not count until they are
    // fetched.
    EXPECT_EQ(queue.remaining(), 2u);   // only what was taken so far
    queue.skip(4);
    EXPECT_EQ(queue.consumed(), 9u);
    EXPECT_FALSE(queue.hasChunk());
    EXPECT_THROW(queue.skip(1), NoMoreBytes);
}

TEST(ChunkQueue, ClearLetsTheSourceGoWithAllItHolds) {
    int calls = 0;
    ChunkQueue queue;
    queue.setChunkSource([&](std::vector<uint8_t>& bytes, uint32_t&) {
        ++calls;
        bytes = sequence(0, 2);
        return true;
    });
    EXPECT_TRUE(queue.hasChunk());
    queue.clear();
    // This source never runs out, so false here means that clear() dropped the source too, and the
    // call count shows it was not asked again.
    EXPECT_FALSE(queue.hasChunk());
    EXPECT_EQ(calls, 1);
}

struct RestOfChunkCase {
    const char* name;
    std::size_t readFirst;    // bytes read before the skip
    uint64_t consumedAfter;   // by the skip's end
};

// Passing over the rest of a record: nothing when the read position sits at a
// record's start (the message ended with its record).
TEST(ChunkQueue, SkipRestOfChunk) {
    // After 2 bytes the skip passes over the other 3 of the first chunk; after 7, over the last 2
    // of the second. After exactly 5 the first chunk is already gone and the second is untouched,
    // so nothing is skipped.
    const RestOfChunkCase cases[] = {
        {"partly read", 2, 5},
        {"untouched", 0, 0},
        {"the first chunk read whole", 5, 5},
        {"into the second", 7, 9},
    };
    for (const RestOfChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkQueue queue;
        queue.push(sequence(0, 5), 1);
        queue.push(sequence(5, 4), 2);
        queue.skip(c.readFirst);
        queue.skipRestOfChunk();
        EXPECT_EQ(queue.consumed(), c.consumedAfter);
        EXPECT_EQ(queue.remaining(), 9 - c.consumedAfter);
    }
}

}  // namespace
