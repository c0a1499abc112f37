#include "analysis/message_stream.h"

MessageStream::MessageStream(const DumpInput& input, int direction, std::shared_ptr<LogFileReadings> readings,
                             std::size_t inputIndex)
    : input_(input), direction_(direction), readings_(std::move(readings)), file_(openDumpInput(input_)),
      reader_(file_), decode_(messageDecoderFor(input.protocolIndex)) {
    ++readings_->openStreams;
    message_.protocolIndex = input_.protocolIndex;
    message_.direction = direction_;
    message_.input = inputIndex;
    queue_.setChunkSource([this](std::vector<uint8_t>& bytes, uint32_t& timeStamp) {
        int direction = 0;
        while (readRecord(bytes, timeStamp, direction))
            if (direction == direction_) return true;
        return false;
    });
}

MessageStream::~MessageStream() {
    if (!ended_) --readings_->openStreams;
    queue_.clear();
    std::fclose(file_);
}

bool MessageStream::readRecord(std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction) {
    if (fileEnded_) return false;
    if (readings_->recordCount && records_ == *readings_->recordCount) {
        fileEnded_ = true;
        return false;
    }
    if (!reader_.next(payload, timeStamp, direction)) {
        fileEnded_ = true;
        readings_->recordCount = records_;
        if (reader_.malformed()) readings_->problem = reader_.malformedMessage(input_.path);
        return false;
    }
    ++records_;
    return true;
}

bool MessageStream::next() {
    tree_.clear();
    message_.top = nullptr;
    if (ended_) return false;
    while (queue_.hasChunk()) {
        message_.timeStamp = queue_.frontTime();
        const uint64_t consumedBefore = queue_.consumed();
        if (decodeNextMessage(decode_, tree_, direction_, queue_) == QueueAfterMessage::MustBeCleared) queue_.clear();
        // A message that ended before its first byte leaves no top node.
        if (tree_.firstTop() != nullptr) {
            message_.top = tree_.firstTop();
            message_.payloadBytes = queue_.consumed() - consumedBefore;
            message_.ordinal = messages_++;
            return true;
        }
    }
    end();
    return false;
}

// The last stream of a file to end reads the records no queue asked for (a
// cleared queue lets go of its feed), so that the file's record count, and
// the report of a malformed entry, cover the whole file.
void MessageStream::end() {
    ended_ = true;
    --readings_->openStreams;
    if (readings_->openStreams == 0 && !readings_->recordCount) {
        std::vector<uint8_t> payload;
        uint32_t timeStamp = 0;
        int direction = 0;
        while (readRecord(payload, timeStamp, direction)) {}
    }
    if (reader_.readError() != 0) throw DumpFailure("Cannot read log file: " + input_.path);
}

uint64_t MessageStream::bytesRead() const { return reader_.offset(); }
