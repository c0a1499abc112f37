#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

// Where a record starts in its store.
struct RecordPosition {
    uint32_t block = 0;
    uint32_t offset = 0;
    friend bool operator==(const RecordPosition&, const RecordPosition&) = default;
};

// The records of one of the window's queues (a protocol and direction of one
// capture, or of one loaded log), kept for as long as the window shows
// messages decoded from them: a message is decoded again from its records when
// it is opened, searched or copied, so the window needs to keep only a small
// entry per message.
//
// One writer appends records at the end; any number of readers read them.
// Each record is its time stamp (4 bytes) and payload length (1 to 5 bytes, 7
// bits a byte) followed by its payload, in blocks that never move, so a reader
// reads a record's bytes without the lock. A store is sealed when its feed ends (the capture or the
// file); readers waiting at its end then stop.
class RecordStore {
    struct Block;

public:
    // Blocks are this large, or as large as a record that does not fit.
    static constexpr uint32_t kBlockBytes = 4u << 20;

    // The largest payload a record may have.
    static constexpr uint64_t kLargestPayloadBytes = 0xffffff00u;

    RecordStore() = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // The payload must not be larger than kLargestPayloadBytes.
    void append(std::span<const uint8_t> payload, uint32_t timeStamp);
    void seal();
    bool isSealed() const;

    uint64_t recordCount() const;
    // Payload bytes appended, and memory the blocks hold now.
    uint64_t payloadBytes() const;
    uint64_t heldBytes() const;

    // The time stamp of the record at a position that a reader has returned.
    uint32_t timeStampAt(RecordPosition position) const;

    // Frees the blocks wholly before the position: the window shows no
    // message read from them any more (Clear output). A reader holding one of
    // them keeps it until it moves on.
    void releaseBefore(RecordPosition position);

    // Wakes readers waiting at the end, so that they look at their stop flag.
    void wakeReaders();

    // Reads the records in order from a position.
    class Reader {
    public:
        Reader(std::shared_ptr<const RecordStore> store, RecordPosition from);

        // The next record, its payload copied into bytes. At the end of a store
        // that is not sealed, waits for the next record if wait is set, until
        // the store is sealed or stop is set; returns false when there is none.
        // Finding none without waiting, it sets recordsAtEnd, when given, to
        // the records the store held then: the reader has read them all.
        bool next(std::vector<uint8_t>& bytes, uint32_t& timeStamp, bool wait, const std::atomic<bool>* stop = nullptr,
                  uint64_t* recordsAtEnd = nullptr);

        // Where the record that next returned last starts.
        RecordPosition lastRecord() const { return lastRecord_; }
        // Passes over every record appended so far.
        void moveToEnd();

    private:
        std::shared_ptr<const RecordStore> store_;
        RecordPosition position_;
        RecordPosition lastRecord_;
        // The block read last and how much of it had been written then: the
        // records there are read without the store's lock, which a reader
        // otherwise takes for each record.
        std::shared_ptr<const Block> block_;
        uint32_t blockIndex_ = 0;
        uint32_t blockUsed_ = 0;
    };

private:
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        uint32_t capacity = 0;
        uint32_t used = 0;
    };
    // The most a record's header takes.
    static constexpr uint32_t kMaxHeaderBytes = 9;

    // With the lock held: the block of a readable record at or after the
    // position (moved to the next block at a block's end); nullptr at the end
    // of what has been appended.
    std::shared_ptr<const Block> blockAt(RecordPosition& position) const;
    RecordPosition endLocked() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable appended_;
    // Readers waiting for a record: an append wakes them only when there
    // are some (waking costs a system call even for nobody on Windows).
    mutable int waiting_ = 0;
    std::vector<std::shared_ptr<Block>> blocks_;
    bool sealed_ = false;
    uint64_t records_ = 0;
    uint64_t payloadBytes_ = 0;
    uint64_t heldBytes_ = 0;
};
