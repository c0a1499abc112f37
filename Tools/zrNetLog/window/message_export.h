#pragma once

#include "analysis/tree_writer.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DisplayedMessages;

// Writes the messages the window shows to a file, in zrNetLogDump's text or
// JSON format: the messages are decoded again on the model's pool, several
// at a time, and written in order on a thread of the export's own. The file
// is replaced only when the export is complete; a cancelled or failed export
// leaves what was there before.
//
// The messages shown must stay as they are while the export runs (the window
// cancels it before a clear or a new filter); messages appended meanwhile are
// not part of it.
class MessageExport {
public:
    MessageExport(DisplayedMessages& shown, QString path, TreeFormat format);
    // Cancels, and waits for the export's thread.
    ~MessageExport();
    MessageExport(const MessageExport&) = delete;
    MessageExport& operator=(const MessageExport&) = delete;

    void start();
    void cancel();
    bool isCancelled() const { return shared_->cancelled.load(); }
    bool isFinished() const { return finished_.load(); }
    // The part of the messages written, 0 to 1.
    double progress() const;

    const QString& path() const { return path_; }
    uint64_t messageCount() const { return messages_; }
    // Once finished: why the file could not be written; empty when it was
    // written (or the export was cancelled).
    QString errorText() const;

private:
    // What the export's thread and the pool's tasks share: tasks hold it, so
    // that a cancelled export need not wait for tasks still queued.
    struct Shared {
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        std::condition_variable batchDone;
        std::map<uint64_t, std::vector<std::unique_ptr<DisplayTree>>> decoded;
    };

    void run();
    void postBatch(uint64_t index);

    DisplayedMessages& shown_;
    QString path_;
    TreeFormat format_;
    uint64_t messages_ = 0;
    uint64_t batches_ = 0;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::atomic<bool> finished_{false};
    std::atomic<uint64_t> written_{0};

    mutable std::mutex errorMutex_;
    QString errorText_;
    std::thread thread_;
};
