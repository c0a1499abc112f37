#pragma once

#include "capture/net_log_header.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>

// A payload this large cannot be a message of the game; the length word of a
// stream out of step. Nothing that large is allocated.
inline constexpr uint64_t kLargestPayloadBytes = 64ull * 1024 * 1024;

enum class CaptureEnd {
    ClientClosed,      // the stream ended at a record boundary: the client's orderly end
    ReadFailed,        // the source failed, or the stream ended inside a header or a payload
    PayloadTooLarge,   // the stream cannot be resynchronised
};

// How a read of an exact number of bytes ended.
enum class ReadResult {
    Complete,   // every byte asked for has arrived
    Ended,      // the stream ended in order before the first of them
    Failed,     // an error, an interrupt, or the stream ended part-way
};

// Reads exactly the given number of bytes.
using ReadExactly = std::function<ReadResult(void* buffer, std::size_t byteCount)>;

// The three log files of a capture, by protocol index (null where a file
// could not be opened). The clients read at the same time share them; the
// lock keeps each entry whole.
struct CaptureLogs {
    std::FILE* files[kProtocolCount] = {};
    std::mutex lock;
};

// The capture's record loop over an ordered byte stream: reads a header and
// its payload, maps the protocol (an unsupported one is reported and dropped),
// writes the log entry to that protocol's log file and hands the record over.
// Returns when the stream ends.
CaptureEnd runRecordLoop(const ReadExactly& read, CaptureLogs& logs, const std::function<void(LogRecord)>& deliver);
