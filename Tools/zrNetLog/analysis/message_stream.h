#pragma once

#include "analysis/dump_input.h"
#include "capture/log_file.h"
#include "game/message_decoders.h"
#include "protocol/chunk_queue.h"
#include "protocol/display_nodes.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

// What the streams of one log file share. Each direction's stream reads the
// file with a handle of its own; the first reading that reaches the file's
// end (its last entry, or a malformed entry) fixes the number of records, so
// that the others stop there and a malformed entry is reported once.
struct LogFileReadings {
    std::optional<std::size_t> recordCount;
    int openStreams = 0;
    // "FILE:LINE: PROBLEM" when reading stopped at a malformed entry.
    std::string problem;
};

// One decoded message, valid until its stream decodes the next.
struct DecodedMessage {
    DisplayNode* top = nullptr;
    // The input's place among the inputs, and the message's in its stream
    // (0 for the first message of its direction of its file).
    std::size_t input = 0;
    uint64_t ordinal = 0;
    int protocolIndex = 0;
    int direction = 0;
    // The stamp of the record the message's first byte came from: the one its
    // time text shows.
    uint32_t timeStamp = 0;
    // The bytes its decoding read or passed over, its identifier included.
    // Bytes a queue drops after a message that ended it belong to no message.
    uint64_t payloadBytes = 0;
};

// The messages of one direction of one log file, decoded one at a time as
// the window's drain decodes that direction's queue: the same decoder, the
// same error rules, the queue cleared where the drain clears it. Records are
// read from the file only as the decoder asks for bytes, so memory is bounded
// by the message being decoded.
class MessageStream {
public:
    // Opens the file; throws DumpFailure when it cannot be opened. A
    // malformed entry ends the stream there, as the end of the file would,
    // and leaves its message in the readings.
    MessageStream(const DumpInput& input, int direction, std::shared_ptr<LogFileReadings> readings,
                  std::size_t inputIndex = 0);
    ~MessageStream();
    MessageStream(const MessageStream&) = delete;
    MessageStream& operator=(const MessageStream&) = delete;

    // Decodes the next message into message() and frees the one before;
    // false at the end of the stream. Throws DumpFailure when the file cannot
    // be read.
    bool next();
    const DecodedMessage& message() const { return message_; }

    // Where the reading of the file stands, in bytes.
    uint64_t bytesRead() const;

private:
    bool readRecord(std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction);
    void end();

    DumpInput input_;
    int direction_;
    std::shared_ptr<LogFileReadings> readings_;
    std::FILE* file_ = nullptr;
    LogFileReader reader_;
    std::size_t records_ = 0;
    bool fileEnded_ = false;
    bool ended_ = false;
    MessageDecoder decode_;
    ChunkQueue queue_;
    DisplayTree tree_;
    DecodedMessage message_;
    uint64_t messages_ = 0;
};
