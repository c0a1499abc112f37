#include "window/traffic_model.h"

#include <QMetaObject>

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

std::unique_ptr<DisplayTree> TrafficModel::decodeAgain(const MessageEntry& entry) const {
    const StoreInfo info = store(entry.storeId());
    if (!info.store) return std::make_unique<DisplayTree>();
    return decodeMessageAgain(entry, info);
}

std::shared_ptr<const DisplayTree> TrafficModel::tree(uint64_t message, int waitMs) {
    if (message >= messages_.size()) return nullptr;
    for (auto kept = keptTrees_.begin(); kept != keptTrees_.end(); ++kept) {
        if (kept->first != message) continue;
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
                std::shared_ptr<const DisplayTree> tree = decodeAgain(entry);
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
    std::lock_guard lock(storesMutex_);
    std::vector<bool> used(stores_.size(), false);
    for (const auto& [id, position] : inUse) {
        if (id >= stores_.size() || stores_[id].store == nullptr) continue;
        used[id] = true;
        stores_[id].store->releaseBefore(position);
    }
    for (std::size_t id = 0; id < stores_.size(); ++id)
        if (!used[id]) stores_[id].store.reset();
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
    for (uint64_t i = 0; i < entries.size(); ++i) messages_.push_back(entries[i]);
    emit messagesAppended();
}

void TrafficModel::clear() {
    messages_ = SegmentedList<MessageEntry>();
    keptTrees_.clear();
    jobs_.clear();
    ++generation_;
    emit messagesCleared();
}
