#include "small_block_heap.h"

#include <algorithm>
#include <new>
#include <thread>

// A free block links to the next one of its list; the first block of a
// central batch also links to the next batch. Blocks are at least 16 bytes.
struct SmallBlockHeap::FreeBlock {
    FreeBlock* next;
    FreeBlock* nextBatch;
};

struct SmallBlockHeap::ThreadCache {
    FreeList lists[kClassCount];
};

namespace {

// The heap serves the allocator of the whole process, so its lock must not
// allocate (a run-time's mutex may, on first use) and must not call anything
// that might. Batches keep the time it is held short.
class SpinLock {
public:
    // False when the lock stays held while the process ends.
    bool lock(SmallBlockHeap::ProcessEnding processEnding) {
        for (unsigned spins = 0; locked_.exchange(true, std::memory_order_acquire);) {
            while (locked_.load(std::memory_order_relaxed)) {
                // While the process ends no other thread runs: a held lock
                // is one that nobody will free.
                if (spins++ % 1024 == 0 && processEnding != nullptr && processEnding()) return false;
                std::this_thread::yield();
            }
        }
        return true;
    }
    void unlock() { locked_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked_{false};
};

class Locked {
public:
    Locked(SpinLock& lock, SmallBlockHeap::ProcessEnding processEnding)
        : lock_(lock), held_(lock.lock(processEnding)) {}
    ~Locked() {
        if (held_) lock_.unlock();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool held() const { return held_; }

private:
    SpinLock& lock_;
    const bool held_;
};

size_t roundUp(size_t value, size_t step) { return (value + step - 1) / step * step; }

}  // namespace

// One per size class, on a cache line of its own so that the classes' locks
// do not slow each other down.
struct alignas(64) SmallBlockHeap::Central {
    SpinLock lock;
    FreeBlock* batches = nullptr;   // each of batchBlocks(class) blocks
    FreeList loose;                 // fewer than batchBlocks(class)
    char* carveNext = nullptr;      // the class's current page
    char* carveEnd = nullptr;
};

// 16-byte steps up to 256 bytes, then 64-byte steps up to 512, then 128-byte
// steps: a block wastes at most a fifth of itself past the small ones.
size_t SmallBlockHeap::classOf(size_t bytes) {
    if (bytes <= 256) return bytes == 0 ? 0 : (bytes - 1) / 16;
    if (bytes <= 512) return 16 + (bytes - 257) / 64;
    return 20 + (bytes - 513) / 128;
}

size_t SmallBlockHeap::classBytes(size_t sizeClass) {
    if (sizeClass < 16) return (sizeClass + 1) * 16;
    if (sizeClass < 20) return 256 + (sizeClass - 15) * 64;
    return 512 + (sizeClass - 19) * 128;
}

// About 8 KiB per batch: few trips to the central list for small blocks,
// little memory held per thread for large ones.
size_t SmallBlockHeap::batchBlocks(size_t sizeClass) {
    return std::clamp<size_t>(8192 / classBytes(sizeClass), 8, 64);
}

SmallBlockHeap::SmallBlockHeap(void* region, size_t regionBytes, CommitPages commit, ProcessEnding processEnding)
    : region_(static_cast<char*>(region)),
      regionBytes_(regionBytes),
      commit_(commit),
      processEnding_(processEnding),
      pageClasses_(nullptr),
      nextPage_(0),
      pageCount_(regionBytes / kPageBytes),
      central_(nullptr) {
    // The map and the central lists live in the region's first pages.
    const size_t centralOffset = roundUp(pageCount_, alignof(Central));
    const size_t bookkeepingBytes = roundUp(centralOffset + kClassCount * sizeof(Central), kPageBytes);
    if (bookkeepingBytes >= regionBytes_ || !commit_(region_, bookkeepingBytes)) {
        regionBytes_ = 0;   // owns() nothing, allocate() fails: callers use their fallback
        return;
    }
    pageClasses_ = reinterpret_cast<uint8_t*>(region_);
    std::fill_n(pageClasses_, pageCount_, uint8_t{0});
    central_ = reinterpret_cast<Central*>(region_ + centralOffset);
    for (size_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass) new (central_ + sizeClass) Central;
    nextPage_.store(bookkeepingBytes / kPageBytes, std::memory_order_relaxed);
}

size_t SmallBlockHeap::pagesTaken() const {
    return std::min(nextPage_.load(std::memory_order_relaxed), pageCount_);
}

size_t SmallBlockHeap::usableBytes(const void* block) const {
    const size_t page = (static_cast<const char*>(block) - region_) / kPageBytes;
    return classBytes(pageClasses_[page] - 1u);
}

SmallBlockHeap::ThreadCache* SmallBlockHeap::makeThreadCache() {
    static_assert(sizeof(ThreadCache) <= kMaxBlockBytes);
    void* block = allocate(nullptr, sizeof(ThreadCache));
    return block == nullptr ? nullptr : new (block) ThreadCache;
}

void SmallBlockHeap::retireThreadCache(ThreadCache* cache) {
    for (size_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass) {
        FreeBlock* block = cache->lists[sizeClass].head;
        while (block != nullptr) {
            FreeBlock* const next = block->next;
            giveLooseToCentral(sizeClass, block);
            block = next;
        }
    }
    release(nullptr, cache);
}

void* SmallBlockHeap::allocate(ThreadCache* cache, size_t bytes) {
    if (bytes > kMaxBlockBytes || central_ == nullptr) return nullptr;
    const size_t sizeClass = classOf(bytes);
    FreeList single;
    FreeList& list = cache != nullptr ? cache->lists[sizeClass] : single;
    if (list.head == nullptr) list = takeFromCentral(sizeClass);
    FreeBlock* const block = list.head;
    if (block == nullptr) return nullptr;
    list.head = block->next;
    --list.count;
    // A cacheless caller took a whole list for one block: the rest goes back.
    for (FreeBlock* rest = single.head; rest != nullptr;) {
        FreeBlock* const next = rest->next;
        giveLooseToCentral(sizeClass, rest);
        rest = next;
    }
    return block;
}

void SmallBlockHeap::release(ThreadCache* cache, void* address) {
    const size_t sizeClass = pageClasses_[(static_cast<char*>(address) - region_) / kPageBytes] - 1u;
    FreeBlock* const block = static_cast<FreeBlock*>(address);
    if (cache == nullptr) {
        giveLooseToCentral(sizeClass, block);
        return;
    }
    FreeList& list = cache->lists[sizeClass];
    block->next = list.head;
    list.head = block;
    ++list.count;
    // The cache holds at most two batches per class: beyond, a batch goes to
    // the central list, where other threads take it.
    const size_t batch = batchBlocks(sizeClass);
    if (list.count < 2 * batch) return;
    FreeBlock* last = list.head;
    for (size_t i = 1; i < batch; ++i) last = last->next;
    FreeBlock* const batchHead = list.head;
    list.head = last->next;
    list.count -= batch;
    last->next = nullptr;
    giveBatchToCentral(sizeClass, batchHead);
}

SmallBlockHeap::FreeList SmallBlockHeap::takeFromCentral(size_t sizeClass) {
    Central& central = central_[sizeClass];
    Locked locked(central.lock, processEnding_);
    FreeList taken;
    if (!locked.held()) return taken;
    if (FreeBlock* const batch = central.batches) {
        central.batches = batch->nextBatch;
        taken.head = batch;
        taken.count = batchBlocks(sizeClass);
    } else if (central.loose.head != nullptr) {
        taken = central.loose;
        central.loose = FreeList{};
    } else {
        carve(central, sizeClass, taken);
    }
    return taken;
}

void SmallBlockHeap::giveBatchToCentral(size_t sizeClass, FreeBlock* batch) {
    Central& central = central_[sizeClass];
    Locked locked(central.lock, processEnding_);
    if (!locked.held()) return;
    batch->nextBatch = central.batches;
    central.batches = batch;
}

void SmallBlockHeap::giveLooseToCentral(size_t sizeClass, FreeBlock* block) {
    Central& central = central_[sizeClass];
    Locked locked(central.lock, processEnding_);
    if (!locked.held()) return;
    block->next = central.loose.head;
    central.loose.head = block;
    if (++central.loose.count < batchBlocks(sizeClass)) return;
    block->nextBatch = central.batches;
    central.batches = block;
    central.loose = FreeList{};
}

// Cuts a batch of new blocks from the class's page, taking new pages as
// needed; fewer when the region is full.
bool SmallBlockHeap::carve(Central& central, size_t sizeClass, FreeList& into) {
    const size_t blockBytes = classBytes(sizeClass);
    FreeBlock** tail = &into.head;
    for (size_t wanted = batchBlocks(sizeClass); into.count < wanted; ++into.count) {
        if (static_cast<size_t>(central.carveEnd - central.carveNext) < blockBytes) {
            const size_t page = nextPage_.fetch_add(1, std::memory_order_relaxed);
            if (page >= pageCount_) break;
            char* const first = region_ + page * kPageBytes;
            if (!commit_(first, kPageBytes)) break;
            pageClasses_[page] = static_cast<uint8_t>(sizeClass + 1);
            central.carveNext = first;
            central.carveEnd = first + kPageBytes;
        }
        FreeBlock* const block = reinterpret_cast<FreeBlock*>(central.carveNext);
        central.carveNext += blockBytes;
        *tail = block;
        tail = &block->next;
    }
    *tail = nullptr;
    return into.count > 0;
}
