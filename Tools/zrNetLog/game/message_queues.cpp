#include "game/message_queues.h"

#include "capture/log_file.h"
#include "game/message_decoders.h"

MessageQueues::MessageQueues(ChunkQueue::WaitHook waitHook) {
    for (auto& queue : queues_) queue = std::make_unique<ChunkQueue>(false, waitHook);
}

ChunkQueue& MessageQueues::queue(int protocolIndex, int direction) {
    return *queues_[std::size_t(protocolIndex * kDirectionCount + (direction == 0 ? 0 : 1))];
}

const ChunkQueue& MessageQueues::queue(int protocolIndex, int direction) const {
    return *queues_[std::size_t(protocolIndex * kDirectionCount + (direction == 0 ? 0 : 1))];
}

bool MessageQueues::hasChunk() const {
    for (const auto& queue : queues_)
        if (queue->hasChunk()) return true;
    return false;
}

bool MessageQueues::isDraining() const {
    for (const bool draining : draining_)
        if (draining) return true;
    return false;
}

uint64_t MessageQueues::remaining() const {
    uint64_t total = 0;
    for (const auto& queue : queues_) total += queue->remaining();
    return total;
}

void MessageQueues::setFeedOpen(bool open) {
    for (auto& queue : queues_) queue->setFeedOpen(open);
}

void MessageQueues::push(LogRecord record) {
    queue(record.protocolIndex, record.direction).push(std::move(record.payload), record.timeStamp);
}

bool MessageQueues::drain(DisplayTree& tree, const DrainObserver& observer) {
    bool complete = true;
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        for (int direction = 0; direction < kDirectionCount; ++direction) {
            switch (drainQueue(tree, protocolIndex, direction, observer)) {
            case QueueDrain::Drained: break;
            case QueueDrain::PassedBy: complete = false; break;
            case QueueDrain::Stopped: return false;
            }
        }
    }
    return complete;
}

MessageQueues::QueueDrain MessageQueues::drainQueue(DisplayTree& tree, int protocolIndex, int direction,
                                                    const DrainObserver& observer) {
    bool& draining = draining_[std::size_t(protocolIndex * kDirectionCount + (direction == 0 ? 0 : 1))];
    if (draining) return QueueDrain::PassedBy;
    draining = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{draining};

    ChunkQueue& source = queue(protocolIndex, direction);
    const MessageDecoder decode = messageDecoderFor(protocolIndex);
    if (decode == nullptr) {
        source.clear();
        return QueueDrain::Drained;
    }
    while (source.hasChunk()) {
        if (decodeNextMessage(decode, tree, direction, source) == QueueAfterMessage::MustBeCleared) source.clear();
        if (observer && !observer()) return QueueDrain::Stopped;
    }
    return QueueDrain::Drained;
}

std::size_t queueLogRecords(LogFileReader& reader, int protocolIndex, MessageQueues& queues,
                            const std::function<bool(std::size_t records)>& observer) {
    std::size_t records = 0;
    LogRecord record;
    while (reader.next(record.payload, record.timeStamp, record.direction)) {
        record.protocolIndex = protocolIndex;
        queues.push(std::move(record));
        record = LogRecord{};
        ++records;
        if (observer && !observer(records)) break;
    }
    return records;
}

std::size_t queueLogFile(std::FILE* file, int protocolIndex, MessageQueues& queues,
                         const std::function<bool(std::size_t records)>& observer) {
    LogFileReader reader(file);
    return queueLogRecords(reader, protocolIndex, queues, observer);
}
