#pragma once

#include "capture/log_file.h"
#include "window/store_decoding.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

class TrafficModel;

// A saved log file being loaded: one thread reads its entries into a store per
// direction while a decoder per direction decodes them. The window shows the
// client-to-server messages first, then the server-to-client ones, as a drain
// of the whole file would: the second direction's messages wait until the
// first direction is decoded to its end.
class LogLoad {
public:
    // Takes the open file (closed at the end, or when the constructor throws
    // std::length_error: the model holds as many stores as it can). newEntries
    // runs on the load's threads when the window has something to collect.
    LogLoad(QString path, std::FILE* file, int protocolIndex, TrafficModel& model, std::function<void()> newEntries);
    // Stops what still runs and waits for its threads.
    ~LogLoad();
    LogLoad(const LogLoad&) = delete;
    LogLoad& operator=(const LogLoad&) = delete;

    void start();
    // Stops after the current message; what was decoded can still be taken.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    // Whether the reading and the decoding are over.
    bool isFinished() const;

    // Appends to the model what can be shown now, in the window's order.
    void showDecoded(TrafficModel& model);

    const QString& path() const { return path_; }
    bool isReading() const { return !readerDone_.load(); }
    // 0 to 1: the part of the file read, or, once read, of its payload decoded.
    double readProgress() const;
    double decodeProgress() const;
    // How reading ended; valid once isReading() is false.
    const LogFileReader& reader() const { return reader_; }
    // The payload size of a record too large to hold, at which reading
    // stopped; 0 when none.
    uint64_t tooLargeRecordBytes() const { return tooLargeRecordBytes_; }
    // The stores' ids, and the decoders' positions, for the window's Clear.
    uint32_t storeId(int direction) const { return storeIds_[direction]; }
    RecordPosition firstRecordInUse(int direction) const { return decoders_[direction]->firstRecordInUse(); }

private:
    void read();

    QString path_;
    std::FILE* file_;
    long fileBytes_ = 1;
    std::atomic<long> readBytes_{0};
    LogFileReader reader_;
    uint64_t tooLargeRecordBytes_ = 0;
    std::shared_ptr<RecordStore> stores_[2];
    uint32_t storeIds_[2] = {};
    std::unique_ptr<StoreDecoder> decoders_[2];
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> readerDone_{false};
    // The client-to-server direction has been shown to its end.
    bool firstDirectionShown_ = false;
    std::thread readerThread_;
};
