#include "small_block_heap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr size_t kRegionBytes = 256 * SmallBlockHeap::kPageBytes;

// The region stands for reserved address space; committing a page counts it
// and fails once the system is out of the pages the test allows.
std::atomic<size_t> pagesAllowed{SIZE_MAX};

bool commitCounted(void*, size_t bytes) {
    const size_t pages = bytes / SmallBlockHeap::kPageBytes;
    size_t allowed = pagesAllowed.load();
    while (true) {
        if (allowed < pages) return false;
        if (pagesAllowed.compare_exchange_weak(allowed, allowed - pages)) return true;
    }
}

struct RegionDeleter {
    void operator()(char* region) const { ::operator delete[](region, std::align_val_t{SmallBlockHeap::kPageBytes}); }
};

class SmallBlockHeapTest : public ::testing::Test {
protected:
    SmallBlockHeapTest()
        : region_(static_cast<char*>(::operator new[](kRegionBytes, std::align_val_t{SmallBlockHeap::kPageBytes}))) {
        pagesAllowed = SIZE_MAX;
        heap_ = std::make_unique<SmallBlockHeap>(region_.get(), kRegionBytes, &commitCounted);
    }
    ~SmallBlockHeapTest() override { pagesAllowed = SIZE_MAX; }

    std::unique_ptr<char[], RegionDeleter> region_;
    std::unique_ptr<SmallBlockHeap> heap_;
};

TEST(SmallBlockHeapClasses, EachRequestGetsTheSmallestClassThatHoldsIt) {
    struct Case {
        size_t bytes;
        size_t classBytes;
    };
    const Case cases[] = {{0, 16},    {1, 16},    {16, 16},   {17, 32},   {255, 256}, {256, 256},
                          {257, 320}, {320, 320}, {511, 512}, {512, 512}, {513, 640}, {1024, 1024}};
    for (const Case& c : cases)
        EXPECT_EQ(SmallBlockHeap::classBytes(SmallBlockHeap::classOf(c.bytes)), c.classBytes) << c.bytes;
    EXPECT_EQ(SmallBlockHeap::classOf(SmallBlockHeap::kMaxBlockBytes), SmallBlockHeap::kClassCount - 1);
    for (size_t bytes = 1; bytes <= SmallBlockHeap::kMaxBlockBytes; ++bytes) {
        const size_t sizeClass = SmallBlockHeap::classOf(bytes);
        ASSERT_GE(SmallBlockHeap::classBytes(sizeClass), bytes);
        ASSERT_EQ(SmallBlockHeap::classBytes(sizeClass) % 16, 0u);
        if (sizeClass > 0) ASSERT_LT(SmallBlockHeap::classBytes(sizeClass - 1), bytes);
    }
    for (size_t sizeClass = 0; sizeClass < SmallBlockHeap::kClassCount; ++sizeClass) {
        EXPECT_GE(SmallBlockHeap::batchBlocks(sizeClass), 8u);
        EXPECT_LE(SmallBlockHeap::batchBlocks(sizeClass), 64u);
    }
}

TEST_F(SmallBlockHeapTest, BlocksAreAlignedOursAndApart) {
    SmallBlockHeap::ThreadCache* const cache = heap_->makeThreadCache();
    ASSERT_NE(cache, nullptr);
    struct Block {
        unsigned char* address;
        size_t bytes;
    };
    std::vector<Block> blocks;
    for (size_t i = 0; i < 5000; ++i) {
        const size_t bytes = (i * 37) % (SmallBlockHeap::kMaxBlockBytes + 1);
        auto* const address = static_cast<unsigned char*>(heap_->allocate(i % 3 == 0 ? nullptr : cache, bytes));
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(address) % 16, 0u);
        EXPECT_TRUE(heap_->owns(address));
        EXPECT_GE(heap_->usableBytes(address), bytes);
        std::memset(address, static_cast<int>(i & 0xff), heap_->usableBytes(address));
        blocks.push_back({address, heap_->usableBytes(address)});
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        for (size_t b = 0; b < blocks[i].bytes; ++b)
            ASSERT_EQ(blocks[i].address[b], static_cast<unsigned char>(i & 0xff)) << "block " << i << " overwritten";
        heap_->release(i % 2 == 0 ? nullptr : cache, blocks[i].address);
    }
    heap_->retireThreadCache(cache);
    int outside = 0;
    EXPECT_FALSE(heap_->owns(&outside));
    EXPECT_EQ(heap_->allocate(cache, SmallBlockHeap::kMaxBlockBytes + 1), nullptr);
}

// Trees are decoded on pool threads and freed on the GUI thread: the freed
// blocks must come back into use, not pile up in the freeing thread's cache.
TEST_F(SmallBlockHeapTest, BlocksFreedOnAnotherThreadComeBackIntoUse) {
    constexpr size_t kRounds = 40;
    constexpr size_t kBlocksPerRound = 20000;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<void*> handedOver;
    bool done = false;
    size_t committedAfterFirstRound = 0;

    std::thread freeing([&] {
        SmallBlockHeap::ThreadCache* const cache = heap_->makeThreadCache();
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return done || !handedOver.empty(); });
            if (handedOver.empty() && done) break;
            for (void* block : handedOver) heap_->release(cache, block);
            handedOver.clear();
            changed.notify_all();
        }
        heap_->retireThreadCache(cache);
    });
    SmallBlockHeap::ThreadCache* const cache = heap_->makeThreadCache();
    for (size_t round = 0; round < kRounds; ++round) {
        std::vector<void*> blocks;
        for (size_t i = 0; i < kBlocksPerRound; ++i) {
            void* const block = heap_->allocate(cache, 24 + (i % 3) * 16);
            ASSERT_NE(block, nullptr) << "round " << round;
            blocks.push_back(block);
        }
        if (round == 0) committedAfterFirstRound = heap_->committedBytes();
        std::unique_lock<std::mutex> lock(mutex);
        handedOver = std::move(blocks);
        changed.notify_all();
        changed.wait(lock, [&] { return handedOver.empty(); });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    }
    freeing.join();
    heap_->retireThreadCache(cache);
    // What one round needs, plus the pages that the caches' batches may hold.
    EXPECT_LE(heap_->committedBytes(), committedAfterFirstRound + 4 * SmallBlockHeap::kPageBytes);
}

TEST_F(SmallBlockHeapTest, ARetiredThreadsBlocksServeTheNextThread) {
    std::thread([&] {
        SmallBlockHeap::ThreadCache* const cache = heap_->makeThreadCache();
        std::vector<void*> blocks;
        for (size_t i = 0; i < 3000; ++i) blocks.push_back(heap_->allocate(cache, 100));
        for (void* block : blocks) heap_->release(cache, block);
        heap_->retireThreadCache(cache);
    }).join();
    const size_t committed = heap_->committedBytes();
    std::thread([&] {
        SmallBlockHeap::ThreadCache* const cache = heap_->makeThreadCache();
        for (size_t i = 0; i < 3000; ++i) ASSERT_NE(heap_->allocate(cache, 100), nullptr);
    }).join();
    EXPECT_EQ(heap_->committedBytes(), committed);
}

TEST_F(SmallBlockHeapTest, AFullRegionFailsAndServesAgainOnceABlockIsFreed) {
    pagesAllowed = 3;   // what the system gives beyond the bookkeeping
    SmallBlockHeap::ThreadCache* const cache = heap_->makeThreadCache();
    ASSERT_NE(cache, nullptr);
    std::vector<void*> blocks;
    while (void* block = heap_->allocate(cache, 1024)) blocks.push_back(block);
    EXPECT_FALSE(blocks.empty());
    EXPECT_LE(blocks.size(), 3 * SmallBlockHeap::kPageBytes / 1024);
    heap_->release(cache, blocks.back());
    EXPECT_EQ(heap_->allocate(cache, 1024), blocks.back());
}

TEST_F(SmallBlockHeapTest, ManyThreadsAllocatingAndFreeingEachOthersBlocksKeepThemIntact) {
    constexpr size_t kThreads = 4;
    constexpr size_t kBlocks = 4000;
    std::vector<std::vector<unsigned char*>> made(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            SmallBlockHeap::ThreadCache* const cache = heap_->makeThreadCache();
            for (size_t i = 0; i < kBlocks; ++i) {
                auto* const block = static_cast<unsigned char*>(heap_->allocate(cache, 16 + (i * 13) % 600));
                std::memset(block, static_cast<int>(t + 1), 16);
                made[t].push_back(block);
            }
            heap_->retireThreadCache(cache);
        });
    }
    for (std::thread& thread : threads) thread.join();
    threads.clear();
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            SmallBlockHeap::ThreadCache* const cache = heap_->makeThreadCache();
            const std::vector<unsigned char*>& others = made[(t + 1) % kThreads];
            for (unsigned char* block : others) {
                for (size_t b = 0; b < 16; ++b) ASSERT_EQ(block[b], (t + 1) % kThreads + 1);
                heap_->release(cache, block);
            }
            heap_->retireThreadCache(cache);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

}  // namespace
