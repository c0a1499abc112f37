#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One captured payload waiting to be read.
struct Chunk {
    std::vector<uint8_t> bytes;
    uint64_t readPosition = 0;
    uint32_t timeStamp = 0;   // 0 for a substream
};

// The byte source of every decoder: a locked first-in first-out list of
// payload chunks. A read or skip spans chunks and frees each chunk as soon as
// its last byte is taken. A read that finds the queue empty throws NoMoreBytes.
//
// A queue may instead be fed on demand by a chunk source (the headless decoder
// reads a log file so, record by record; the window's decoders read their
// records so, and a live one waits in its source for the next record):
// whenever the queue runs empty it takes the source's next chunk, and it
// behaves as if all of the source's chunks had been pushed at once, except
// that remaining() counts only those taken so far.
class ChunkQueue {
public:
    // Hands over the next chunk; false when there is none. It runs under the
    // queue's lock and must not call the queue.
    using ChunkSource = std::function<bool(std::vector<uint8_t>& bytes, uint32_t& timeStamp)>;

    ChunkQueue() = default;
    ChunkQueue(const ChunkQueue&) = delete;
    ChunkQueue& operator=(const ChunkQueue&) = delete;

    // A substream: one chunk with time stamp 0.
    static std::unique_ptr<ChunkQueue> substream(std::vector<uint8_t> bytes);

    void push(std::vector<uint8_t> bytes, uint32_t timeStamp);

    // Copies exactly byteCount bytes; throws NoMoreBytes as described above.
    void read(void* destination, uint64_t byteCount);
    void skip(uint64_t byteCount);

    // Passes over the unread rest of a partly read front chunk: the rest of the
    // record being read. Does nothing while the front chunk is untouched, as
    // when a message ended with its record.
    void skipRestOfChunk();

    uint64_t remaining() const;        // unread bytes of all chunks
    // Frees all chunks; a chunk source is let go as well, with all it still holds.
    void clear();
    uint32_t frontTime() const;        // 0 when empty
    // Bytes of the front chunk read so far; 0 when empty.
    uint64_t frontReadPosition() const;
    bool hasChunk();                   // takes the source's next chunk when empty
    std::size_t chunkCount() const;

    // Bytes taken by read and skip since the queue was created; decoders use
    // the difference of two readings to resynchronise by a declared length.
    uint64_t consumed() const;

    void setChunkSource(ChunkSource source);

private:
    void take(uint8_t* destination, uint64_t byteCount);
    // With the lock held: appends the source's next chunk; false when there is
    // none (the source is then let go).
    bool pullFromSource();

    mutable std::mutex mutex_;
    std::deque<Chunk> chunks_;
    uint64_t consumed_ = 0;
    uint64_t unread_ = 0;
    ChunkSource source_;
};
