#pragma once

#include "capture/net_log_header.h"
#include "protocol/chunk_queue.h"

#include <QString>
#include <QTreeWidget>

#include <array>
#include <atomic>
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
    // the client-to-server queue before the server-to-client queue. Returns
    // false at once when a drain is already running further up the call stack
    // (a waiting read processes events); the records then stay queued.
    bool drain(QTreeWidget* tree, const DrainObserver& observer = {});

    // Unread bytes of all six queues.
    uint64_t remaining() const;
    bool isDraining() const { return draining_.load(); }

private:
    // Returns false when the observer ended the drain.
    bool drainQueue(QTreeWidget* tree, int protocolIndex, int direction, const DrainObserver& observer);

    std::array<std::unique_ptr<ChunkQueue>, kProtocolCount * kDirectionCount> queues_;
    std::atomic<bool> draining_{false};
};

// Reads every entry of an open log file (opened in binary mode) with getChunk
// and pushes each payload into the queue of the protocol index and the
// entry's direction. The observer, given the number of records queued so far,
// may end the reading early by returning false. Returns the number of records
// queued.
std::size_t queueLogFile(std::FILE* file, int protocolIndex, MessageQueues& queues,
                         const std::function<bool(std::size_t records)>& observer = {});
