#include "window/store_decoding.h"

#include "diagnostics/debug_channel.h"
#include "game/message_decoders.h"
#include "protocol/payload_readers.h"

#include <utility>

StoreFeed::StoreFeed(std::shared_ptr<const RecordStore> store, RecordPosition from, bool wait,
                     const std::atomic<bool>* stop)
    : reader_(std::move(store), from), wait_(wait), stop_(stop) {}

void StoreFeed::attach(ChunkQueue& queue) {
    queue.setChunkSource([this](std::vector<uint8_t>& bytes, uint32_t& timeStamp) {
        if (!reader_.next(bytes, timeStamp, wait_, stop_)) return false;
        fedBytes_ += bytes.size();
        return true;
    });
}

std::unique_ptr<DisplayTree> decodeMessageAgain(const MessageEntry& entry, const StoreInfo& store,
                                                DecodedAgain* about) {
    const DebugChannelMute mute;
    auto tree = std::make_unique<DisplayTree>();
    const MessageDecoder decode = messageDecoderFor(store.protocolIndex);
    ChunkQueue queue;
    StoreFeed feed(store.store, entry.front(), false);
    feed.attach(queue);
    if (!queue.hasChunk()) return tree;
    // The front record as the first decoding found it, with the bytes that
    // earlier messages had read: a rest of a record counts as read.
    if (entry.readBefore() > 0) queue.skip(entry.readBefore());
    const uint64_t consumedBefore = queue.consumed();
    if (about != nullptr) about->timeStamp = queue.frontTime();
    decodeNextMessage(decode, *tree, store.direction, queue);
    if (about != nullptr) about->payloadBytes = queue.consumed() - consumedBefore;
    return tree;
}

StoreDecoder::StoreDecoder(StoreInfo store, uint32_t storeId, AfterClear afterClear, TopLineTable& table,
                           std::function<void()> newEntries)
    : store_(std::move(store)),
      storeId_(storeId),
      afterClear_(afterClear),
      table_(table),
      newEntries_(std::move(newEntries)),
      feed_(store_.store, {}, true, &stop_) {}

StoreDecoder::~StoreDecoder() {
    stop();
    if (thread_.joinable()) thread_.join();
}

void StoreDecoder::start() { thread_ = std::thread([this] { run(); }); }

void StoreDecoder::stop() {
    stop_ = true;
    store_.store->wakeReaders();
}

SegmentedList<MessageEntry> StoreDecoder::takeDecoded() {
    std::lock_guard lock(mutex_);
    return std::exchange(decoded_, SegmentedList<MessageEntry>());
}

RecordPosition StoreDecoder::firstRecordInUse() const {
    std::lock_guard lock(mutex_);
    return decoded_.empty() ? readPosition_ : decoded_[0].front();
}

void StoreDecoder::publish(const MessageEntry& entry) {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = decoded_.empty();
        decoded_.push_back(entry);
    }
    if (first && newEntries_) newEntries_();
}

void StoreDecoder::run() {
    const MessageDecoder decode = messageDecoderFor(store_.protocolIndex);
    ChunkQueue queue;
    feed_.attach(queue);
    DisplayTree message;
    while (!stop_.load() && queue.hasChunk()) {
        const RecordPosition front = feed_.frontRecord();
        const auto readBefore = uint32_t(queue.frontReadPosition());
        {
            std::lock_guard lock(mutex_);
            readPosition_ = front;
        }
        const QString time = timeText(queue.frontTime());
        const QueueAfterMessage after = decodeNextMessage(decode, message, store_.direction, queue, time);
        const bool stopping = after == QueueAfterMessage::MustBeCleared && afterClear_ == AfterClear::StopDecoding;
        // What was queued when the message ended is passed over before the
        // message shows, as the drain cleared its queue.
        if (after == QueueAfterMessage::MustBeCleared) {
            queue.clear();
            feed_.moveToEnd();
            feed_.attach(queue);
        }
        if (message.firstTop() != nullptr)
            publish(makeMessageEntry(*message.firstTop(), time, front, readBefore, storeId_, table_));
        message.clear();
        if (stopping) break;
    }
    complete_ = !stop_.load();
    finished_ = true;
    if (newEntries_) newEntries_();
}
