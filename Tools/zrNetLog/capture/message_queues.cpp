#include "capture/message_queues.h"

#include "capture/debug_channel.h"
#include "capture/log_file.h"
#include "protocol/decode_error.h"
#include "protocol/display_nodes.h"
#include "protocol/message_decoders.h"
#include "protocol/payload_readers.h"

MessageQueues::MessageQueues(ChunkQueue::WaitHook waitHook) {
    for (auto& queue : queues_) queue = std::make_unique<ChunkQueue>(false, waitHook);
}

ChunkQueue& MessageQueues::queue(int protocolIndex, int direction) {
    return *queues_[std::size_t(protocolIndex * kDirectionCount + (direction == 0 ? 0 : 1))];
}

const ChunkQueue& MessageQueues::queue(int protocolIndex, int direction) const {
    return *queues_[std::size_t(protocolIndex * kDirectionCount + (direction == 0 ? 0 : 1))];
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

bool MessageQueues::drain(QTreeWidget* tree, const DrainObserver& observer) {
    if (draining_.exchange(true)) return false;
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag.store(false); }
    } release{draining_};
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex)
        for (int direction = 0; direction < kDirectionCount; ++direction)
            if (!drainQueue(tree, protocolIndex, direction, observer)) return true;
    return true;
}

bool MessageQueues::drainQueue(QTreeWidget* tree, int protocolIndex, int direction, const DrainObserver& observer) {
    ChunkQueue& source = queue(protocolIndex, direction);
    const MessageDecoder decode = messageDecoderFor(protocolIndex);
    if (decode == nullptr) {
        source.clear();
        return true;
    }
    while (source.hasChunk()) {
        const QString time = timeText(source.frontTime());
        const uint64_t consumedBefore = source.consumed();
        forgetNewestTopNode();
        try {
            if (!decode(tree, time, direction, source)) source.clear();
        } catch (const DecodeError& error) {
            source.clear();
            QTreeWidgetItem* top = newestTopNode();
            if (top == nullptr && source.consumed() == consumedBefore) continue;   // nothing of it was read
            if (top == nullptr)
                top = addTopNode(tree, time, direction, QStringLiteral("Incomplete message"), kErrorColour);
            reportMessageError(top, error.what());
        }
        if (observer && !observer()) return false;
    }
    return true;
}

std::size_t queueLogFile(std::FILE* file, int protocolIndex, MessageQueues& queues,
                         const std::function<bool(std::size_t records)>& observer) {
    std::size_t records = 0;
    LogRecord record;
    while (getChunk(file, record.payload, record.timeStamp, record.direction)) {
        record.protocolIndex = protocolIndex;
        queues.push(std::move(record));
        record = LogRecord{};
        ++records;
        if (observer && !observer(records)) break;
    }
    return records;
}
