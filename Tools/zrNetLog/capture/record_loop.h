#pragma once

#include "capture/net_log_header.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

// A payload this large cannot be a message of the game; the length word of a
// stream out of step. Nothing that large is allocated.
inline constexpr uint64_t kLargestPayloadBytes = 64ull * 1024 * 1024;

enum class CaptureEnd {
    ReadFailed,        // the source failed, usually because the client closed its end
    PayloadTooLarge,   // the stream cannot be resynchronised
};

// Reads exactly the given number of bytes; false when the source failed.
using ReadExactly = std::function<bool(void* buffer, std::size_t byteCount)>;

// The capture's record loop over an ordered byte stream: reads a header and
// its payload, maps the protocol (an unsupported one is reported and dropped),
// writes the log entry to that protocol's log file (skipped where a file is
// null) and hands the record over. Returns when the stream ends.
CaptureEnd runRecordLoop(const ReadExactly& read, std::FILE* const (&logFiles)[kProtocolCount],
                         const std::function<void(LogRecord)>& deliver);
