#pragma once

#include "analysis/transactions.h"
#include "protocol/chunk_queue.h"
#include "protocol/display_nodes.h"
#include "window/message_entry.h"
#include "window/record_store.h"
#include "window/segmented_list.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Feeds a chunk queue from a store, one record at a time, so that the queue
// holds at most one chunk: the record at its front, whose position in the
// store the feed tells.
class StoreFeed {
public:
    // With wait, a queue that reads past the records appended so far waits
    // for the next one until the store is sealed or stop is set.
    StoreFeed(std::shared_ptr<const RecordStore> store, RecordPosition from, bool wait,
              const std::atomic<bool>* stop = nullptr);

    // When the feed is about to wait for a record that has not been appended
    // yet: before runs first, then the feed counts as having read all
    // (hasReadAll), then waiting runs.
    void setWaitingHooks(std::function<void()> before, std::function<void()> waiting) {
        beforeWaiting_ = std::move(before);
        waiting_ = std::move(waiting);
    }
    // Whether the feed waits for a record and none has been appended since it
    // read the last: it has read all there is. Any thread.
    bool hasReadAll() const;

    // Makes the feed the queue's chunk source (again, after the queue was cleared).
    void attach(ChunkQueue& queue);
    // Where the record the queue took last starts: the queue's front record
    // while it holds one.
    RecordPosition frontRecord() const { return reader_.lastRecord(); }
    // Payload bytes handed to the queue so far.
    uint64_t fedBytes() const { return fedBytes_.load(); }
    void moveToEnd() { reader_.moveToEnd(); }

private:
    std::shared_ptr<const RecordStore> store_;
    RecordStore::Reader reader_;
    std::function<void()> beforeWaiting_;
    std::function<void()> waiting_;
    // While waiting: the store's records then, plus one; 0 while not waiting.
    std::atomic<uint64_t> waitingAfter_{0};
    bool wait_;
    const std::atomic<bool>* stop_;
    std::atomic<uint64_t> fedBytes_{0};
};

// A store the window decodes messages from: its records, and the protocol
// and direction of its queue.
struct StoreInfo {
    std::shared_ptr<RecordStore> store;
    int protocolIndex = 0;
    int direction = 0;
};

// Decodes the message an entry stands for again, from its store, into a tree
// of its own: the same nodes as when it was first decoded. The debug channel
// stays quiet meanwhile; it had the message's lines the first time.
// About, when given, receives what the decoding tells besides the tree.
struct DecodedAgain {
    // The bytes of its records that the decoding read or passed over, its
    // identifier included.
    uint64_t payloadBytes = 0;
    // The stamp of the record its first byte came from.
    uint32_t timeStamp = 0;
};
std::unique_ptr<DisplayTree> decodeMessageAgain(const MessageEntry& entry, const StoreInfo& store,
                                                DecodedAgain* about = nullptr);

// Decodes the messages of one store on a thread of its own, as they arrive,
// into entries that the window collects. A message that waits for the rest of
// its bytes holds back no other store. Records that a decoder cannot trust
// (after an unrecognised message or an error that ends one) are passed over
// as the queue's clear did: the rest of a loaded log's direction, or what a
// live capture has queued so far.
class StoreDecoder {
public:
    enum class AfterClear { StopDecoding, SkipWhatIsQueued };

    // newEntries runs on the decoder's thread when entries wait to be taken
    // and none waited before. With a pairing scope, every message decoded is
    // offered to it as the store's direction's next message, and the scope
    // learns when the decoder waits for records between messages (it has
    // then decoded everything there is) and when the store has ended.
    StoreDecoder(StoreInfo store, uint32_t storeId, AfterClear afterClear, TopLineTable& table,
                 std::function<void()> newEntries, std::shared_ptr<PairingScope> pairing = nullptr);
    // Stops the decoder and waits for its thread.
    ~StoreDecoder();
    StoreDecoder(const StoreDecoder&) = delete;
    StoreDecoder& operator=(const StoreDecoder&) = delete;

    void start();
    // Ends the decoding after the current message; a read waiting for bytes
    // ends at once (that message ends as incomplete).
    void stop();
    // Whether the thread has decoded everything it will (or was stopped).
    bool isFinished() const { return finished_.load(); }
    // Whether it finished without being stopped: every message of its store
    // that it was to decode is decoded.
    bool isComplete() const { return complete_.load(); }

    // Hands over the entries decoded since the last call, in order.
    SegmentedList<MessageEntry> takeDecoded();
    // Payload bytes of the store that the decoder has read.
    uint64_t decodedBytes() const { return feed_.fedBytes(); }
    // The first record that a message not yet shown may need: one decoded
    // and not taken yet, or the one being decoded. After Clear output the
    // records before it serve nothing.
    RecordPosition firstRecordInUse() const;

private:
    void run();
    void publish(const MessageEntry& entry);

    StoreInfo store_;
    uint32_t storeId_;
    AfterClear afterClear_;
    TopLineTable& table_;
    std::function<void()> newEntries_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> complete_{false};
    std::shared_ptr<PairingScope> pairing_;
    // Offers to the pairing go in batches, so that the two directions'
    // decoders seldom meet at the scope's lock; a decoder that waits for
    // records hands over what it holds first.
    std::vector<PairingScope::Offer> offers_;
    void offerPairing();
    // Set while the decoder asks for the record that starts its next message.
    std::atomic<bool> betweenMessages_{false};
    StoreFeed feed_;
    mutable std::mutex mutex_;
    SegmentedList<MessageEntry> decoded_;
    RecordPosition readPosition_;
    std::thread thread_;
};
