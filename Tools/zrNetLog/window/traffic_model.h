#pragma once

#include "analysis/transactions.h"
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
#include <unordered_map>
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
    // The message's top line or decoded tree, from any thread. With the
    // message's index, the tree has its pairing's generated lines.
    TopLine topLineOf(const MessageEntry& entry) const;
    std::unique_ptr<DisplayTree> decodeAgain(const MessageEntry& entry,
                                             std::optional<uint64_t> message = std::nullopt) const;

    // Requests paired with their replies: the scope of the two stores of one
    // protocol of one capture or loaded file (any thread).
    void addPairing(std::shared_ptr<PairingScope> scope, uint32_t requestStoreId, uint32_t replyStoreId);
    // The generated lines the message's tree gets now (its top given), and
    // the messages they lead to, in the same order (a reply's request, a
    // request's replies); a partner not in the model is left out. Any thread.
    struct PairingLine {
        QString text;
        std::optional<uint64_t> partner;
    };
    std::vector<PairingLine> pairingLinesOf(uint64_t message, const MessageEntry& entry, const DisplayNode& top) const;
    // Whether a tree of the message holds other generated lines than it
    // would get now.
    bool pairingIsStale(uint64_t message, const DisplayNode& top) const;
    // Lets go of a kept tree of the message, if any; the next tree() decodes
    // it again.
    void forgetTree(uint64_t message);
    // Drops the kept trees whose pairing has moved on, and says which
    // messages they were (treeChanged follows for each); GUI thread.
    void dropStalePairingTrees();

    // A request's outcome once its pairing is known: answered and the time in
    // whole ms to its first reply, or unanswered ("[No reply]"); nothing for a
    // message that is no request or whose pairing is not settled yet (or
    // whose first reply is not in the model). Any thread.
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
    // Where one store's messages are in the model: runs of consecutive
    // messages, each its first model index and its first ordinal among the
    // store's messages (in the order its decoder decoded them).
    struct StoreRun {
        uint64_t firstMessage;
        uint32_t firstOrdinal;
        uint32_t count;
    };
    struct StorePairing {
        std::shared_ptr<PairingScope> scope;
        int direction = 0;
        uint32_t partnerStore = 0;
    };
    // With pairingMutex_ held.
    std::optional<uint32_t> ordinalOfLocked(uint32_t storeId, uint64_t message) const;
    std::optional<uint64_t> messageOfLocked(uint32_t storeId, uint32_t ordinal) const;
    QString partnerLineLocked(const StorePairing& pairing, uint32_t partnerOrdinal, uint32_t ownStamp,
                              std::optional<uint64_t>& partner) const;
    void finishJob(uint64_t message, uint64_t generation);
    void remember(uint64_t message, std::shared_ptr<const DisplayTree> tree);

    SegmentedList<MessageEntry> messages_;
    TopLineTable topLines_;
    // Guards the runs, the pairings, and the replacement of messages_ by a
    // clear: a pairing's lines read other messages' entries from any thread.
    mutable std::mutex pairingMutex_;
    std::unordered_map<uint32_t, std::vector<StoreRun>> runs_;
    std::unordered_map<uint32_t, uint32_t> appendedOfStore_;   // messages appended per store, cleared or not
    std::unordered_map<uint32_t, StorePairing> pairings_;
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
