#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A heap of small blocks (up to kMaxBlockBytes) whose threads do not wait for
// each other on every call: each thread keeps free blocks of each size class
// in a cache of its own, and moves them to and from a central list per class
// in batches, under that class's lock. A block freed on another thread than
// the one that made it (a tree decoded on a pool thread, freed on the GUI
// thread) goes back into use through the central lists, so the memory stays
// bounded by what is in use plus the caches' limits.
//
// The blocks come from one address range that the caller reserves, in pages of
// kPageBytes that each hold one size class, so that an address alone tells
// whether a block is ours and its size. Pages are committed as the heap grows
// and never given back. Blocks are 16-byte aligned.
class SmallBlockHeap {
public:
    static constexpr size_t kMaxBlockBytes = 1024;
    static constexpr size_t kPageBytes = 64 * 1024;
    static constexpr size_t kClassCount = 24;

    // The size class of a request of 0..kMaxBlockBytes bytes, the bytes of
    // that class's blocks, and how many blocks move to or from the central
    // list at once.
    static size_t classOf(size_t bytes);
    static size_t classBytes(size_t sizeClass);
    static size_t batchBlocks(size_t sizeClass);

    // Makes a range's pages readable and writable; false when the system has
    // no memory for them.
    using CommitPages = bool (*)(void* first, size_t bytes);

    // Whether the process is ending. The system ends the other threads first,
    // wherever they are: one may have held a class's lock, which nobody will
    // free. A thread that waits long for a lock asks; if the process ends, it
    // gives up: the block it frees stays unused, the one it asks for comes
    // from the caller's fallback.
    using ProcessEnding = bool (*)();

    // region: kPageBytes-aligned, regionBytes a multiple of kPageBytes. The
    // first pages hold the heap's map of page classes.
    SmallBlockHeap(void* region, size_t regionBytes, CommitPages commit, ProcessEnding processEnding = nullptr);
    SmallBlockHeap(const SmallBlockHeap&) = delete;
    SmallBlockHeap& operator=(const SmallBlockHeap&) = delete;

    struct ThreadCache;
    // A thread's cache, itself a block of the heap; nullptr when the heap is full.
    ThreadCache* makeThreadCache();
    // Returns the cache's blocks to the central lists, and the cache itself.
    void retireThreadCache(ThreadCache* cache);

    // nullptr when bytes > kMaxBlockBytes or the region is full. Without a
    // cache the block comes straight from the central list.
    void* allocate(ThreadCache* cache, size_t bytes);
    // block: one that owns() is true of. Without a cache it goes straight to
    // the central list.
    void release(ThreadCache* cache, void* block);

    bool owns(const void* address) const {
        return reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(region_) < regionBytes_;
    }
    size_t usableBytes(const void* block) const;
    size_t committedBytes() const { return pagesTaken() * kPageBytes; }

private:
    struct FreeBlock;
    struct FreeList {
        FreeBlock* head = nullptr;
        size_t count = 0;
    };
    struct Central;

    size_t pagesTaken() const;
    FreeList takeFromCentral(size_t sizeClass);
    void giveBatchToCentral(size_t sizeClass, FreeBlock* batch);
    void giveLooseToCentral(size_t sizeClass, FreeBlock* block);
    bool carve(Central& central, size_t sizeClass, FreeList& into);

    char* region_;
    size_t regionBytes_;
    CommitPages commit_;
    ProcessEnding processEnding_;
    uint8_t* pageClasses_;   // per page: size class + 1, 0 while not taken
    std::atomic<size_t> nextPage_;
    size_t pageCount_;
    Central* central_;
};
