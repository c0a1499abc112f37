/*
 * Checks RecordStore by appending records of chosen sizes and reading them back through a Reader,
 * comparing bytes, stamps, start positions and held memory. The sizes are derived from kBlockBytes
 * where a test needs to know which record begins a block. Only the waiting test reads with the
 * wait argument true and from a second thread; elsewhere next returns false at the end of the
 * store, which is what ends the reading loops.
 */
#include "window/record_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using Records = std::vector<std::pair<std::vector<uint8_t>, uint32_t>>;

// Drains the store from the given position to its present end without waiting. The buffer is
// reused for each record, so emplace_back has to copy it.
Records readAll(const std::shared_ptr<RecordStore>& store, RecordPosition from = {}) {
    RecordStore::Reader reader(store, from);
    Records records;
    std::vector<uint8_t> bytes;
    uint32_t timeStamp = 0;
    while (reader.next(bytes, timeStamp, false)) records.emplace_back(bytes, timeStamp);
    return records;
}

TEST(RecordStore, ReadsBackEveryRecordAcrossBlocks) {
    // Records that fill blocks, an empty one, and one larger than a block.
    const auto store = std::make_shared<RecordStore>();
    Records written;
    // The fill byte wraps after 255, so record 256 is filled like record 0; its length and stamp
    // still tell the two apart.
    for (uint32_t i = 0; i < 300; ++i) written.emplace_back(std::vector<uint8_t>(40000 + i, uint8_t(i)), i);
    written.emplace_back(std::vector<uint8_t>{}, 1000);
    written.emplace_back(std::vector<uint8_t>(RecordStore::kBlockBytes + 5, 0xAB), 1001);
    written.emplace_back(std::vector<uint8_t>{1, 2, 3}, 4294967295u);
    for (const auto& [bytes, stamp] : written) store->append(bytes, stamp);
    EXPECT_EQ(store->recordCount(), written.size());
    EXPECT_EQ(readAll(store), written);
}

TEST(RecordStore, ReaderTellsWhereEachRecordStartsAndStampsAreFoundThere) {
    const auto store = std::make_shared<RecordStore>();
    // Three such payloads leave at least 24 bytes of a block over, too little for a fourth, so
    // records 0 to 2 share block 0 and record 3 opens block 1.
    for (uint32_t i = 0; i < 5; ++i) store->append(std::vector<uint8_t>(RecordStore::kBlockBytes / 3 - 8, 1), 10 + i);
    RecordStore::Reader reader(store, {});
    std::vector<uint8_t> bytes;
    uint32_t timeStamp = 0;
    std::vector<RecordPosition> starts;
    while (reader.next(bytes, timeStamp, false)) {
        starts.push_back(reader.lastRecord());
        EXPECT_EQ(store->timeStampAt(reader.lastRecord()), timeStamp);
    }
    ASSERT_EQ(starts.size(), 5u);
    EXPECT_EQ(starts[0], (RecordPosition{0, 0}));
    EXPECT_EQ(starts[3].block, 1u);   // three records fill a block; the fourth starts the next
    // A reader started at a record's position reads from that record on.
    EXPECT_EQ(readAll(store, starts[2]).size(), 3u);
}

TEST(RecordStore, WaitingReaderWakesForTheNextRecordAndEndsWhenSealedOrStopped) {
    const auto store = std::make_shared<RecordStore>();
    RecordStore::Reader reader(store, {});
    std::vector<uint8_t> bytes;
    uint32_t timeStamp = 0;
    auto next = std::async(std::launch::async, [&] { return reader.next(bytes, timeStamp, true); });
    // Still blocked after 50 ms: the store is empty but not sealed, so the reader has to wait
    // rather than report the end.
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    store->append(std::vector<uint8_t>{7}, 3);
    EXPECT_TRUE(next.get());
    EXPECT_EQ(bytes, std::vector<uint8_t>{7});

    next = std::async(std::launch::async, [&] { return reader.next(bytes, timeStamp, true); });
    store->seal();
    EXPECT_FALSE(next.get());

    const auto open = std::make_shared<RecordStore>();
    RecordStore::Reader stopped(open, {});
    std::atomic<bool> stop{false};
    next = std::async(std::launch::async, [&] { return stopped.next(bytes, timeStamp, true, &stop); });
    // The flag is set before the wake-up; the other way round, a reader could wake, find the flag
    // clear and wait again.
    stop = true;
    open->wakeReaders();
    EXPECT_FALSE(next.get());
}

TEST(RecordStore, ReleaseFreesTheBlocksBeforeAPositionAndMoveToEndSkipsWhatIsThere) {
    const auto store = std::make_shared<RecordStore>();
    // Two records fill a block, so twelve take six blocks. Releasing before block 4 leaves blocks
    // 4 and 5, which hold the last four records.
    for (int i = 0; i < 12; ++i) store->append(std::vector<uint8_t>(RecordStore::kBlockBytes / 2 - 8, 1), 0);
    EXPECT_EQ(store->heldBytes(), 6ull * RecordStore::kBlockBytes);
    store->releaseBefore({4, 0});
    EXPECT_EQ(store->heldBytes(), 2ull * RecordStore::kBlockBytes);
    EXPECT_EQ(readAll(store, {4, 0}).size(), 4u);

    RecordStore::Reader reader(store, {});
    reader.moveToEnd();
    store->append(std::vector<uint8_t>{9}, 77);
    std::vector<uint8_t> bytes;
    uint32_t timeStamp = 0;
    ASSERT_TRUE(reader.next(bytes, timeStamp, false));
    EXPECT_EQ(timeStamp, 77u);
}

}  // namespace
