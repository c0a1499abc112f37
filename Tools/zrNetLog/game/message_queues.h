#pragma once

#include "protocol/display_nodes.h"

#include "capture/net_log_header.h"
#include "protocol/chunk_queue.h"

#include <QString>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>

// The six queues of the viewer, one per protocol index and direction, and the
// drain that decodes them into a tree. The window owns one; the headless
// decoder owns another and drives the very same drain.
class MessageQueues {
public:
    // waitHook runs while a read waits for bytes (the window processes its
    // events there). The queues start with their feed closed: nothing fills
    // them until a capture runs.
    explicit MessageQueues(ChunkQueue::WaitHook waitHook = {});

    ChunkQueue& queue(int protocolIndex, int direction);
    const ChunkQueue& queue(int protocolIndex, int direction) const;

    // Opens or closes the feed of all six queues (see ChunkQueue).
    void setFeedOpen(bool open);

    void push(LogRecord record);

    // Runs after each decoded message; returning false ends the drain early,
    // leaving the rest queued (the window shows progress and stops a drain
    // when it closes).
    using DrainObserver = std::function<bool()>;

    // Decodes every queued message into the tree: protocol 0, 1, 2 in turn,
    // the client-to-server queue before the server-to-client queue. Each queue
    // has a drain lock of its own: a drain started while another one further
    // up the call stack is inside a queue (a waiting read processes events)
    // passes that queue by and decodes the others; the drain that holds it
    // goes on with whatever arrived meanwhile when its read returns. Returns
    // true when every queue was drained to its end; false when a queue was
    // passed by or the observer ended the drain (the rest stays queued).
    // The observer may take the messages out of the tree (clear it); a drain
    // nested in a waiting read needs a tree of its own.
    bool drain(DisplayTree& tree, const DrainObserver& observer = {});

    // Unread bytes of all six queues.
    uint64_t remaining() const;
    // Whether any queue holds a chunk.
    bool hasChunk() const;
    // Whether a drain is inside one of the queues.
    bool isDraining() const;

private:
    enum class QueueDrain { Drained, PassedBy, Stopped };
    QueueDrain drainQueue(DisplayTree& tree, int protocolIndex, int direction, const DrainObserver& observer);

    std::array<std::unique_ptr<ChunkQueue>, kProtocolCount * kDirectionCount> queues_;
    // Only the GUI thread drains; these guard against re-entrance, not threads.
    std::array<bool, kProtocolCount * kDirectionCount> draining_{};
};

class LogFileReader;

// Reads entries of a log file (opened in binary mode) and pushes each payload
// into the queue of the protocol index and the entry's direction, until the
// reader stops or the observer, given the number of records queued so far,
// returns false. Returns the number of records queued.
std::size_t queueLogRecords(LogFileReader& reader, int protocolIndex, MessageQueues& queues,
                            const std::function<bool(std::size_t records)>& observer = {});
// queueLogRecords over the whole of an open log file.
std::size_t queueLogFile(std::FILE* file, int protocolIndex, MessageQueues& queues,
                         const std::function<bool(std::size_t records)>& observer = {});
