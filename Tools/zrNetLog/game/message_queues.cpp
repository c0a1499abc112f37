#include "game/message_queues.h"

#include "capture/log_file.h"
#include "game/message_decoders.h"

MessageQueues::MessageQueues() {
    for (auto& queue : queues_) queue = std::make_unique<ChunkQueue>();
}

ChunkQueue& MessageQueues::queue(int protocolIndex, int direction) {
    return *queues_[queueIndexOf(protocolIndex, direction)];
}

const ChunkQueue& MessageQueues::queue(int protocolIndex, int direction) const {
    return *queues_[queueIndexOf(protocolIndex, direction)];
}

uint64_t MessageQueues::remaining() const {
    uint64_t total = 0;
    for (const auto& queue : queues_) total += queue->remaining();
    return total;
}

void MessageQueues::push(LogRecord record) {
    queue(record.protocolIndex, record.direction).push(std::move(record.payload), record.timeStamp);
}

bool MessageQueues::drain(DisplayTree& tree, const DrainObserver& observer) {
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex)
        for (int direction = 0; direction < kDirectionCount; ++direction)
            if (!drainQueue(tree, protocolIndex, direction, observer)) return false;
    return true;
}

bool MessageQueues::drainQueue(DisplayTree& tree, int protocolIndex, int direction, const DrainObserver& observer) {
    ChunkQueue& source = queue(protocolIndex, direction);
    const MessageDecoder decode = messageDecoderFor(protocolIndex);
    while (source.hasChunk()) {
        if (decodeNextMessage(decode, tree, direction, source) == QueueAfterMessage::MustBeCleared) source.clear();
        if (observer && !observer()) return false;
    }
    return true;
}

std::size_t queueLogFile(std::FILE* file, int protocolIndex, MessageQueues& queues) {
    LogFileReader reader(file);
    std::size_t records = 0;
    LogRecord record;
    while (reader.next(record.payload, record.timeStamp, record.direction)) {
        record.protocolIndex = protocolIndex;
        queues.push(std::move(record));
        record = LogRecord{};
        ++records;
    }
    return records;
}
