#pragma once

#include "protocol/chunk_queue.h"

#include <cstdint>
#include <memory>
#include <vector>

// A private queue holding the bytes of one embedded object (a stream record's
// content). While it lives it is known as a substream, so that the creatable
// dispatcher may discard its bytes when it cannot decode an object of unknown
// size: they belong to that object alone, whereas a message queue also holds
// the messages that follow.
class Substream {
public:
    explicit Substream(std::vector<uint8_t> bytes);
    ~Substream();
    Substream(const Substream&) = delete;
    Substream& operator=(const Substream&) = delete;

    ChunkQueue& queue() { return *queue_; }

    // True while the queue is the queue of a live substream.
    static bool holds(const ChunkQueue& queue);

private:
    std::unique_ptr<ChunkQueue> queue_;
};
