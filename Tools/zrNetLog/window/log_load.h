#pragma once

#include "analysis/time_order.h"
#include "capture/log_file.h"
#include "window/store_decoding.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class TrafficModel;

// Saved log files being loaded: a thread per file reads its entries into a
// store per direction while a decoder per store decodes them. Each direction
// of each file is a stream of messages, shown in one of two orders:
// - ByDirection, as a drain of a whole file would show them: the streams one
//   after the other, each file's client-to-server messages first, then its
//   server-to-client ones (a stream waits until the one before it is decoded
//   to its end);
// - ByTime, one timeline: the streams merged by time stamp as zrNetLogDump's
//   --time-order merges them (equal stamps in stream order).
class LogLoad {
public:
    enum class Order { ByDirection, ByTime };

    // One file: its path as the user named it, the open file (the load closes
    // it) and the protocol it holds.
    struct Input {
        QString path;
        std::FILE* file = nullptr;
        int protocolIndex = 0;
    };

    // Takes the open files (closed at the end, or when the constructor throws
    // std::length_error: the model holds as many stores as it can). newEntries
    // runs on the load's threads when the window has something to collect.
    LogLoad(std::vector<Input> inputs, Order order, TrafficModel& model, std::function<void()> newEntries);
    // Stops what still runs and waits for its threads.
    ~LogLoad();
    LogLoad(const LogLoad&) = delete;
    LogLoad& operator=(const LogLoad&) = delete;

    void start();
    // Stops after the current message; what was decoded can still be taken.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    // Whether the reading and the decoding are over, and a timeline has been
    // shown whole.
    bool isFinished() const;

    // Appends to the model what can be shown now, in the load's order.
    void showDecoded(TrafficModel& model);

    Order order() const { return order_; }
    std::size_t fileCount() const { return files_.size(); }
    const QString& path(std::size_t file) const;
    // How reading the file ended; valid once isReading() is false.
    const LogFileReader& reader(std::size_t file) const;
    // The payload size of a record too large to hold, at which reading the
    // file stopped; 0 when none.
    uint64_t tooLargeRecordBytes(std::size_t file) const;

    bool isReading() const;
    // 0 to 1: the part of the files read, or, once read, of their payload decoded.
    double readProgress() const;
    double decodeProgress() const;

    // Every store of the load with the first record a message not shown yet
    // may need, for the window's Clear.
    std::vector<std::pair<uint32_t, RecordPosition>> storesInUse() const;

private:
    struct File;
    struct Stream;

    void read(File& file);
    void showByDirection(TrafficModel& model);
    void showByTime(TrafficModel& model);
    // Moves what the stream's decoder has decoded into its pending entries.
    void takeDecoded(Stream& stream);

    Order order_;
    std::vector<std::unique_ptr<File>> files_;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::atomic<bool> cancelled_{false};
    // ByDirection: the streams shown to their end.
    std::size_t streamsShown_ = 0;
    // ByTime: where the timeline stands.
    std::optional<TimelineMerge> merge_;
};
