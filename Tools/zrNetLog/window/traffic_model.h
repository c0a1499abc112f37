#pragma once

#include "window/decode_pool.h"
#include "window/message_entry.h"
#include "window/segmented_list.h"
#include "window/store_decoding.h"
#include "window/traffic_source.h"

#include <QHash>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The messages the window shows: an entry of 16 bytes per message, the stores
// of records they were decoded from, and the trees of the messages that were
// opened lately, decoded again on the decode pool's threads.
class TrafficModel : public TrafficSource {
    Q_OBJECT

public:
    explicit TrafficModel(QObject* parent = nullptr);
    ~TrafficModel() override;

    // TrafficSource:
    uint64_t messageCount() const override { return messages_.size(); }
    TopLine topLine(uint64_t message) const override;
    std::shared_ptr<const DisplayTree> tree(uint64_t message, int waitMs) override;

    // A store that entries will name by the id returned; any thread. Throws
    // std::length_error when kMaxStores are in use.
    uint32_t addStore(StoreInfo store);
    // The store of an id; any thread.
    StoreInfo store(uint32_t id) const;
    // Lets go of the stores that no message names any more (after clear()),
    // but those still in use, whose records before the given positions are
    // freed: only cleared messages were read from them.
    void releaseStores(const std::vector<std::pair<uint32_t, RecordPosition>>& inUse);
    TopLineTable& topLines() { return topLines_; }
    const TopLineTable& topLines() const { return topLines_; }

    // Appends decoded messages at the end; GUI thread.
    void append(const SegmentedList<MessageEntry>& entries);
    // Takes every message away and drops the trees (Clear output). The
    // stores stay: the window releases what its decoders have passed.
    void clear();

    // The entry of a message below messageCount(); the entries below a count
    // taken on the GUI thread may be read from any thread meanwhile.
    const MessageEntry& entry(uint64_t message) const { return messages_[message]; }
    // The message's top line or decoded tree, from any thread.
    TopLine topLineOf(const MessageEntry& entry) const;
    std::unique_ptr<DisplayTree> decodeAgain(const MessageEntry& entry) const;

    // A request's outcome once its pairing is known: answered and the time in
    // whole ms to its first reply, or unanswered ("[No reply]"); nothing for a
    // message that is no request or whose pairing is not settled yet. Any thread.
    struct RequestOutcome {
        bool answered = false;
        int64_t firstReplyMs = 0;
    };
    std::optional<RequestOutcome> requestOutcome(uint64_t message) const;

    // Keeps a tree decoded elsewhere (a search's match) for the next tree().
    void keepTree(uint64_t message, std::shared_ptr<const DisplayTree> tree);

    DecodePool& pool() { return pool_; }
    // Runs work on the pool and then done, with what it made, on the GUI
    // thread; done is dropped when the model is gone by then.
    void runOnPool(std::function<QString()> work, std::function<void(const QString& made)> done);
    // Memory held by the entries, and by the records of the stores.
    uint64_t entryBytes() const { return messages_.heldBytes(); }
    uint64_t recordBytes() const;

private:
    struct TreeJob;
    void finishJob(uint64_t message, uint64_t generation);
    void remember(uint64_t message, std::shared_ptr<const DisplayTree> tree);

    SegmentedList<MessageEntry> messages_;
    TopLineTable topLines_;
    mutable std::mutex storesMutex_;
    std::vector<StoreInfo> stores_;

    // Trees decoded lately, most recent last; a few, however large.
    static constexpr std::size_t kKeptTrees = 32;
    std::list<std::pair<uint64_t, std::shared_ptr<const DisplayTree>>> keptTrees_;
    QHash<uint64_t, std::shared_ptr<TreeJob>> jobs_;
    // Counts the clears: a job started before one has nothing to give.
    uint64_t generation_ = 0;

    DecodePool pool_;
};
