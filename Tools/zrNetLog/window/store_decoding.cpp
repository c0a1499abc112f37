#include "window/store_decoding.h"

#include "diagnostics/debug_channel.h"
#include "game/message_decoders.h"
#include "protocol/payload_readers.h"

#include <utility>

namespace {

constexpr std::size_t kOffersPerBatch = 512;

}  // namespace

StoreFeed::StoreFeed(std::shared_ptr<const RecordStore> store, RecordPosition from, bool wait,
                     const std::atomic<bool>* stop)
    : store_(store), reader_(std::move(store), from), wait_(wait), stop_(stop) {}

void StoreFeed::attach(ChunkQueue& queue) {
    queue.setChunkSource([this](std::vector<uint8_t>& bytes, uint32_t& timeStamp) {
        // A reading that finds nothing has read every record the store held
        // then, whatever is appended meanwhile.
        uint64_t appended = 0;
        bool got = reader_.next(bytes, timeStamp, false, stop_, &appended);
        if (!got && wait_) {
            if (beforeWaiting_) beforeWaiting_();
            waitingAfter_ = appended + 1;
            if (waiting_) waiting_();
            got = reader_.next(bytes, timeStamp, true, stop_);
            waitingAfter_ = 0;
        }
        if (!got) return false;
        fedBytes_ += bytes.size();
        return true;
    });
}

bool StoreFeed::hasReadAll() const {
    const uint64_t waitingAfter = waitingAfter_.load();
    return waitingAfter != 0 && store_->recordCount() + 1 == waitingAfter;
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
                           std::function<void()> newEntries, std::shared_ptr<PairingScope> pairing)
    : store_(std::move(store)),
      storeId_(storeId),
      afterClear_(afterClear),
      table_(table),
      newEntries_(std::move(newEntries)),
      pairing_(std::move(pairing)),
      feed_(store_.store, {}, true, &stop_) {
    // A live capture's decoder that waits for the record of its next message
    // has offered every message there is: the other direction's need not
    // wait for it. One waiting inside a message may still offer an earlier
    // one, and a load's decoder waits only for its reading, which goes on.
    if (pairing_ && afterClear_ == AfterClear::SkipWhatIsQueued) {
        pairing_->setCaughtUpCheck(store_.direction, [this] { return betweenMessages_.load() && feed_.hasReadAll(); });
        // What the decoder holds is offered before it counts as waiting.
        feed_.setWaitingHooks([this] { offerPairing(); },
                              [this] {
                                  if (betweenMessages_.load()) pairing_->recheck();
                              });
    } else if (pairing_) {
        feed_.setWaitingHooks([this] { offerPairing(); }, nullptr);
    }
}

StoreDecoder::~StoreDecoder() {
    stop();
    if (thread_.joinable()) thread_.join();
    // The scope outlives the decoder in the model, which asks it of its pairs.
    if (pairing_) pairing_->setCaughtUpCheck(store_.direction, nullptr);
}

void StoreDecoder::offerPairing() {
    if (offers_.empty()) return;
    pairing_->offer(store_.direction, offers_);
    offers_.clear();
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
    const auto nextMessageStarts = [&] {
        betweenMessages_ = true;
        const bool has = queue.hasChunk();
        betweenMessages_ = false;
        return has;
    };
    while (!stop_.load() && nextMessageStarts()) {
        const RecordPosition front = feed_.frontRecord();
        const auto readBefore = uint32_t(queue.frontReadPosition());
        {
            std::lock_guard lock(mutex_);
            readPosition_ = front;
        }
        const uint32_t stamp = queue.frontTime();
        const QString time = timeText(stamp);
        const QueueAfterMessage after = decodeNextMessage(decode, message, store_.direction, queue, time);
        const bool stopping = after == QueueAfterMessage::MustBeCleared && afterClear_ == AfterClear::StopDecoding;
        // What was queued when the message ended is passed over before the
        // message shows, as the drain cleared its queue.
        if (after == QueueAfterMessage::MustBeCleared) {
            queue.clear();
            feed_.moveToEnd();
            feed_.attach(queue);
        }
        if (message.firstTop() != nullptr) {
            if (pairing_) {
                offers_.push_back({stamp, transIdOf(*message.firstTop())});
                if (offers_.size() >= kOffersPerBatch) offerPairing();
            }
            publish(makeMessageEntry(*message.firstTop(), time, front, readBefore, storeId_, table_));
        }
        message.clear();
        if (stopping) break;
    }
    complete_ = !stop_.load();
    if (pairing_) offerPairing();
    // A decoder stopped before the end says nothing of what it did not read:
    // a request it would have answered is not "[No reply]".
    if (pairing_ && complete_) pairing_->end(store_.direction);
    finished_ = true;
    if (newEntries_) newEntries_();
}
