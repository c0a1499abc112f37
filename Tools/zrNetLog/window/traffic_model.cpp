#include "window/traffic_model.h"

#include "analysis/message_names.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <stdexcept>

// A message being decoded again on the pool; whoever waits for it and the
// pool's thread meet here.
struct TrafficModel::TreeJob {
    std::mutex mutex;
    std::condition_variable done;
    std::shared_ptr<const DisplayTree> tree;
    bool finished = false;
    // Someone took the tree as it came (a wait that ended in time); no
    // treeReady is due for it.
    bool taken = false;
};

namespace {

// The trees kept together hold at most this many nodes (the newest one is
// kept whatever its size).
constexpr uint64_t kKeptTreeNodes = 2000000;

}  // namespace

TrafficModel::TrafficModel(QObject* parent) : TrafficSource(parent) {}

TrafficModel::~TrafficModel() = default;

TopLine TrafficModel::topLine(uint64_t message) const { return topLineOf(messages_[message]); }

TopLine TrafficModel::topLineOf(const MessageEntry& entry) const {
    const StoreInfo info = store(entry.storeId());
    const uint32_t timeStamp = info.store ? info.store->timeStampAt(entry.front()) : 0;
    return ::topLineOf(entry, timeStamp, topLines_);
}

std::unique_ptr<DisplayTree> TrafficModel::decodeAgain(const MessageEntry& entry, std::optional<uint64_t> message) const {
    const StoreInfo info = store(entry.storeId());
    if (!info.store) return std::make_unique<DisplayTree>();
    std::unique_ptr<DisplayTree> tree = decodeMessageAgain(entry, info);
    if (message && tree->firstTop() != nullptr)
        for (const PairingLine& line : pairingLinesOf(*message, entry, *tree->firstTop()))
            addGeneratedLine(tree->firstTop(), line.text);
    return tree;
}

void TrafficModel::addPairing(std::shared_ptr<PairingScope> scope, uint32_t requestStoreId, uint32_t replyStoreId) {
    std::lock_guard lock(pairingMutex_);
    pairings_[requestStoreId] = StorePairing{scope, 0, replyStoreId};
    pairings_[replyStoreId] = StorePairing{scope, 1, requestStoreId};
}

std::optional<uint32_t> TrafficModel::ordinalOfLocked(uint32_t storeId, uint64_t message) const {
    const auto found = runs_.find(storeId);
    if (found == runs_.end()) return std::nullopt;
    const std::vector<StoreRun>& runs = found->second;
    auto run = std::upper_bound(runs.begin(), runs.end(), message,
                                [](uint64_t index, const StoreRun& r) { return index < r.firstMessage; });
    if (run == runs.begin()) return std::nullopt;
    --run;
    if (message >= run->firstMessage + run->count) return std::nullopt;
    return run->firstOrdinal + uint32_t(message - run->firstMessage);
}

std::optional<uint64_t> TrafficModel::messageOfLocked(uint32_t storeId, uint32_t ordinal) const {
    const auto found = runs_.find(storeId);
    if (found == runs_.end()) return std::nullopt;
    const std::vector<StoreRun>& runs = found->second;
    auto run = std::upper_bound(runs.begin(), runs.end(), ordinal,
                                [](uint32_t value, const StoreRun& r) { return value < r.firstOrdinal; });
    if (run == runs.begin()) return std::nullopt;
    --run;
    if (ordinal >= run->firstOrdinal + run->count) return std::nullopt;
    return run->firstMessage + (ordinal - run->firstOrdinal);
}

// The line of one partner: its time text and name from its entry, the time
// between the two messages.
QString TrafficModel::partnerLineLocked(const StorePairing& pairing, uint32_t partnerOrdinal, uint32_t ownStamp,
                                        std::optional<uint64_t>& partner) const {
    partner = messageOfLocked(pairing.partnerStore, partnerOrdinal);
    if (!partner || *partner >= messages_.size()) return QString();
    const MessageEntry& entry = messages_[*partner];
    const StoreInfo info = store(pairing.partnerStore);
    if (!info.store) return QString();
    const uint32_t stamp = info.store->timeStampAt(entry.front());
    const QString top = ::topLineOf(entry, stamp, topLines_).text;
    const QStringView name = messageNameOfTopText(top);
    return pairing.direction == 0 ? replyLineText(stamp, 1, name, responseMs(ownStamp, stamp))
                                  : requestLineText(stamp, 0, name, responseMs(stamp, ownStamp));
}

std::vector<TrafficModel::PairingLine> TrafficModel::pairingLinesOf(uint64_t message, const MessageEntry& entry,
                                                                   const DisplayNode& top) const {
    std::vector<PairingLine> lines;
    if (!transIdOf(top)) return lines;
    std::lock_guard lock(pairingMutex_);
    const auto found = pairings_.find(entry.storeId());
    if (found == pairings_.end()) return lines;
    const StorePairing& pairing = found->second;
    const std::optional<uint32_t> ordinal = ordinalOfLocked(entry.storeId(), message);
    if (!ordinal) return lines;
    const StoreInfo own = store(entry.storeId());
    const uint32_t ownStamp = own.store ? own.store->timeStampAt(entry.front()) : 0;
    std::vector<uint32_t> partners;
    if (pairing.direction == 0) {
        const std::optional<std::vector<uint32_t>> replies = pairing.scope->repliesOf(*ordinal);
        if (!replies) return lines;
        if (replies->empty()) lines.push_back({noReplyText(), std::nullopt});
        partners = *replies;
    } else {
        const std::optional<std::optional<uint32_t>> request = pairing.scope->requestOf(*ordinal);
        if (!request) return lines;
        if (!*request) lines.push_back({noRequestText(), std::nullopt});
        else partners.push_back(**request);
    }
    for (const uint32_t partnerOrdinal : partners) {
        PairingLine line;
        line.text = partnerLineLocked(pairing, partnerOrdinal, ownStamp, line.partner);
        if (!line.text.isEmpty()) lines.push_back(std::move(line));
    }
    return lines;
}

bool TrafficModel::pairingIsStale(uint64_t message, const DisplayNode& topNode) const {
    const DisplayNode* top = &topNode;
    if (message >= messages_.size() || !transIdOf(*top)) return false;
    std::vector<QString> held;
    for (const DisplayNode* line = top->firstChild(); line != nullptr; line = line->nextSibling())
        if (line->isItalic()) held.push_back(line->text());
    const std::vector<PairingLine> now = pairingLinesOf(message, messages_[message], *top);
    if (held.size() != now.size()) return true;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i] != now[i].text) return true;
    return false;
}

void TrafficModel::dropStalePairingTrees() {
    std::vector<uint64_t> changed;
    for (auto kept = keptTrees_.begin(); kept != keptTrees_.end();) {
        if (kept->second->firstTop() == nullptr || !pairingIsStale(kept->first, *kept->second->firstTop())) {
            ++kept;
            continue;
        }
        changed.push_back(kept->first);
        kept = keptTrees_.erase(kept);
    }
    for (const uint64_t message : changed) emit treeChanged(message);
}

std::optional<TrafficModel::RequestOutcome> TrafficModel::requestOutcome(uint64_t message) const {
    std::lock_guard lock(pairingMutex_);
    if (message >= messages_.size()) return std::nullopt;
    const MessageEntry& entry = messages_[message];
    const auto found = pairings_.find(entry.storeId());
    if (found == pairings_.end() || found->second.direction != 0) return std::nullopt;
    const StorePairing& pairing = found->second;
    const std::optional<uint32_t> ordinal = ordinalOfLocked(entry.storeId(), message);
    if (!ordinal) return std::nullopt;
    const std::optional<std::vector<uint32_t>> replies = pairing.scope->repliesOf(*ordinal);
    if (!replies) return std::nullopt;
    if (replies->empty()) return RequestOutcome{false, 0};
    const std::optional<uint64_t> reply = messageOfLocked(pairing.partnerStore, replies->front());
    if (!reply || *reply >= messages_.size()) return std::nullopt;
    const StoreInfo own = store(entry.storeId());
    const StoreInfo other = store(pairing.partnerStore);
    if (!own.store || !other.store) return std::nullopt;
    return RequestOutcome{true, responseMs(own.store->timeStampAt(entry.front()),
                                           other.store->timeStampAt(messages_[*reply].front()))};
}

std::shared_ptr<const DisplayTree> TrafficModel::tree(uint64_t message, int waitMs) {
    if (message >= messages_.size()) return nullptr;
    for (auto kept = keptTrees_.begin(); kept != keptTrees_.end(); ++kept) {
        if (kept->first != message) continue;
        // A tree kept while its pairing moved on is decoded again.
        if (kept->second->firstTop() != nullptr && pairingIsStale(message, *kept->second->firstTop())) {
            keptTrees_.erase(kept);
            break;
        }
        keptTrees_.splice(keptTrees_.end(), keptTrees_, kept);
        return keptTrees_.back().second;
    }
    std::shared_ptr<TreeJob> job = jobs_.value(message);
    if (job == nullptr) {
        job = std::make_shared<TreeJob>();
        jobs_.insert(message, job);
        const MessageEntry entry = messages_[message];
        const uint64_t generation = generation_;
        pool_.post(
            [this, job, entry, message, generation] {
                std::shared_ptr<const DisplayTree> tree = decodeAgain(entry, message);
                {
                    std::lock_guard lock(job->mutex);
                    job->tree = std::move(tree);
                    job->finished = true;
                }
                job->done.notify_all();
                QMetaObject::invokeMethod(this, [this, message, generation] { finishJob(message, generation); },
                                          Qt::QueuedConnection);
            },
            DecodePool::Priority::Now);
    }
    std::unique_lock lock(job->mutex);
    if (!job->done.wait_for(lock, std::chrono::milliseconds(std::max(0, waitMs)), [&] { return job->finished; }))
        return nullptr;
    job->taken = true;
    std::shared_ptr<const DisplayTree> tree = job->tree;
    lock.unlock();
    jobs_.remove(message);
    remember(message, tree);
    return tree;
}

void TrafficModel::finishJob(uint64_t message, uint64_t generation) {
    if (generation != generation_) return;
    const std::shared_ptr<TreeJob> job = jobs_.value(message);
    if (job == nullptr) return;   // taken by a wait meanwhile
    jobs_.remove(message);
    std::shared_ptr<const DisplayTree> tree;
    {
        std::lock_guard lock(job->mutex);
        if (job->taken) return;
        tree = job->tree;
    }
    remember(message, std::move(tree));
    emit treeReady(message);
}

void TrafficModel::forgetTree(uint64_t message) {
    for (auto kept = keptTrees_.begin(); kept != keptTrees_.end(); ++kept) {
        if (kept->first != message) continue;
        keptTrees_.erase(kept);
        return;
    }
}

void TrafficModel::keepTree(uint64_t message, std::shared_ptr<const DisplayTree> tree) {
    for (auto kept = keptTrees_.begin(); kept != keptTrees_.end(); ++kept) {
        if (kept->first == message) {
            keptTrees_.erase(kept);
            break;
        }
    }
    remember(message, std::move(tree));
}

void TrafficModel::remember(uint64_t message, std::shared_ptr<const DisplayTree> tree) {
    keptTrees_.emplace_back(message, std::move(tree));
    uint64_t nodes = 0;
    for (const auto& kept : keptTrees_) nodes += kept.second->nodeCount();
    while (keptTrees_.size() > 1 && (keptTrees_.size() > kKeptTrees || nodes > kKeptTreeNodes)) {
        nodes -= keptTrees_.front().second->nodeCount();
        keptTrees_.pop_front();
    }
}

uint32_t TrafficModel::addStore(StoreInfo store) {
    std::lock_guard lock(storesMutex_);
    // The ids of stores let go after a clear serve again.
    for (std::size_t id = 0; id < stores_.size(); ++id) {
        if (stores_[id].store != nullptr) continue;
        stores_[id] = std::move(store);
        return uint32_t(id);
    }
    if (stores_.size() == kMaxStores)
        throw std::length_error("The window holds as many captures and logs as it can: clear the output first.");
    stores_.push_back(std::move(store));
    return uint32_t(stores_.size() - 1);
}

StoreInfo TrafficModel::store(uint32_t id) const {
    std::lock_guard lock(storesMutex_);
    return id < stores_.size() ? stores_[id] : StoreInfo{};
}

void TrafficModel::releaseStores(const std::vector<std::pair<uint32_t, RecordPosition>>& inUse) {
    std::vector<uint32_t> released;
    {
        std::lock_guard lock(storesMutex_);
        std::vector<bool> used(stores_.size(), false);
        for (const auto& [id, position] : inUse) {
            if (id >= stores_.size() || stores_[id].store == nullptr) continue;
            used[id] = true;
            stores_[id].store->releaseBefore(position);
        }
        for (std::size_t id = 0; id < stores_.size(); ++id) {
            if (used[id] || stores_[id].store == nullptr) continue;
            stores_[id].store.reset();
            released.push_back(uint32_t(id));
        }
    }
    // An id serves again for a store of its own, which pairs (or not) anew.
    std::lock_guard lock(pairingMutex_);
    for (const uint32_t id : released) {
        pairings_.erase(id);
        appendedOfStore_.erase(id);
    }
}

void TrafficModel::runOnPool(std::function<QString()> work, std::function<void(const QString& made)> done) {
    pool_.post(
        [this, work = std::move(work), done = std::move(done)] {
            QString made = work();
            QMetaObject::invokeMethod(
                this, [done, made = std::move(made)] { done(made); }, Qt::QueuedConnection);
        },
        DecodePool::Priority::Now);
}

uint64_t TrafficModel::recordBytes() const {
    std::lock_guard lock(storesMutex_);
    uint64_t bytes = 0;
    for (const StoreInfo& info : stores_)
        if (info.store != nullptr) bytes += info.store->heldBytes();
    return bytes;
}

void TrafficModel::append(const SegmentedList<MessageEntry>& entries) {
    if (entries.empty()) return;
    {
        std::lock_guard lock(pairingMutex_);
        for (uint64_t i = 0; i < entries.size(); ++i) {
            const MessageEntry& entry = entries[i];
            const uint64_t message = messages_.size();
            messages_.push_back(entry);
            // Only stores that pair need to find their messages again.
            if (pairings_.count(entry.storeId()) == 0) continue;
            const uint32_t ordinal = appendedOfStore_[entry.storeId()]++;
            std::vector<StoreRun>& runs = runs_[entry.storeId()];
            if (!runs.empty() && runs.back().firstMessage + runs.back().count == message &&
                runs.back().firstOrdinal + runs.back().count == ordinal)
                ++runs.back().count;
            else
                runs.push_back({message, ordinal, 1});
        }
    }
    emit messagesAppended();
}

void TrafficModel::clear() {
    {
        std::lock_guard lock(pairingMutex_);
        messages_ = SegmentedList<MessageEntry>();
        runs_.clear();
    }
    keptTrees_.clear();
    jobs_.clear();
    ++generation_;
    emit messagesCleared();
}
