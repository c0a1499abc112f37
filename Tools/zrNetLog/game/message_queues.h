#pragma once

#include "capture/net_log_header.h"
#include "protocol/chunk_queue.h"
#include "protocol/display_nodes.h"

#include <array>
#include <cstdio>
#include <functional>
#include <memory>

// Six queues, one per protocol index and direction, and the drain that
// decodes them into a tree: how the tests, the fuzz targets and the
// benchmarks decode records as the window's loaders do.
class MessageQueues {
public:
    MessageQueues();

    ChunkQueue& queue(int protocolIndex, int direction);
    const ChunkQueue& queue(int protocolIndex, int direction) const;

    void push(LogRecord record);

    // Runs after each decoded message; returning false ends the drain early,
    // leaving the rest queued.
    using DrainObserver = std::function<bool()>;

    // Decodes every queued message into the tree: protocol 0, 1, 2 in turn,
    // the client-to-server queue before the server-to-client queue. A queue
    // whose message was not recognised or ended in an error is cleared.
    // Returns true when every queue was drained to its end, false when the
    // observer ended the drain. The observer may take the messages out of the
    // tree (clear it).
    bool drain(DisplayTree& tree, const DrainObserver& observer = {});

    // Unread bytes of all six queues.
    uint64_t remaining() const;

private:
    bool drainQueue(DisplayTree& tree, int protocolIndex, int direction, const DrainObserver& observer);

    std::array<std::unique_ptr<ChunkQueue>, kProtocolCount * kDirectionCount> queues_;
};

// Pushes every entry of an open log file (binary mode) into the queues of the
// protocol index; returns the number of records queued.
std::size_t queueLogFile(std::FILE* file, int protocolIndex, MessageQueues& queues);
