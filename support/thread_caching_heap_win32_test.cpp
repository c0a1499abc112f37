/*
 * Checks the thread-caching heap from a running program through the ordinary C and C++ allocation
 * calls. The suite installs the heap once, then the tests ask which heap owns a block and follow
 * blocks as they are resized, cross between the heaps or pass between threads. They also check
 * zeroing, overflow and that the thread's last error survives an allocation.
 */
#include "thread_caching_heap.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class ThreadCachingHeapTest : public ::testing::Test {
protected:
    // Installed in the middle of the program, as blocks of msvcrt's exist.
    static void SetUpTestSuite() { useThreadCachingHeap(); }
};

TEST_F(ThreadCachingHeapTest, ServesEveryModuleThatSharesBlocks) {
    EXPECT_EQ(modulesBesideThreadCachingHeap(), std::vector<std::string>{});
    void* const block = std::malloc(40);
    EXPECT_TRUE(isThreadCachingHeapBlock(block));
    std::free(block);
    // libstdc++'s operator new, wherever the program takes it from.
    const std::string text(100, 'x');
    // A hundred characters don't fit in the string's inline buffer, so data() points to an
    // allocated block.
    EXPECT_TRUE(isThreadCachingHeapBlock(text.data()));
}

TEST_F(ThreadCachingHeapTest, BlocksThatMsvcrtMadeGoBackToIt) {
    char* const copy = _strdup("made inside msvcrt");   // msvcrt's own malloc
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(isThreadCachingHeapBlock(copy));
    // The block isn't ours, so the size comes from msvcrt: 18 characters and the terminator, 19.
    EXPECT_EQ(_msize(copy), std::strlen("made inside msvcrt") + 1);
    // Resizing a foreign block stays with msvcrt, whatever the new size.
    char* const grown = static_cast<char*>(std::realloc(copy, 5000));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "made inside msvcrt");
    std::free(grown);
    wchar_t* const directory = _wgetcwd(nullptr, 0);
    ASSERT_NE(directory, nullptr);
    std::free(directory);
}

TEST_F(ThreadCachingHeapTest, ReallocMovesBlocksBetweenTheHeapsKeepingTheirBytes) {
    auto* block = static_cast<unsigned char*>(std::malloc(100));
    ASSERT_TRUE(isThreadCachingHeapBlock(block));
    EXPECT_GE(_msize(block), 100u);
    for (int i = 0; i < 100; ++i) block[i] = static_cast<unsigned char>(i);
    block = static_cast<unsigned char*>(std::realloc(block, 900));     // grows within the heap
    ASSERT_TRUE(isThreadCachingHeapBlock(block));
    block = static_cast<unsigned char*>(std::realloc(block, 100000));  // beyond its blocks: msvcrt's
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(isThreadCachingHeapBlock(block));
    // The first 100 bytes must survive both moves.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], i);
    std::free(block);
    void* const small = std::malloc(10);
    EXPECT_EQ(std::realloc(small, 0), nullptr);   // freed, as msvcrt does
}

TEST_F(ThreadCachingHeapTest, CallocZeroesAndRefusesOverflow) {
    void* const dirty = std::malloc(64);
    // Dirty bytes make a missing clear visible if calloc gets this block again, as 8 * 8 is also
    // 64.
    std::memset(dirty, 0xab, 64);
    std::free(dirty);
    auto* const zeroed = static_cast<unsigned char*>(std::calloc(8, 8));
    ASSERT_TRUE(isThreadCachingHeapBlock(zeroed));
    // Goes up to _msize, not just 64, because the heap clears the whole usable block.
    for (size_t i = 0; i < _msize(zeroed); ++i) ASSERT_EQ(zeroed[i], 0);
    std::free(zeroed);
    errno = 0;
    // The count exceeds SIZE_MAX / 4, so multiplying it by 4 would wrap around.
    volatile size_t count = SIZE_MAX / 2;   // not known to the compiler, which would warn
    EXPECT_EQ(std::calloc(count, 4), nullptr);
    EXPECT_EQ(errno, ENOMEM);
}

TEST_F(ThreadCachingHeapTest, KeepsTheLastErrorOfTheCallBeforeIt) {
    std::thread([] {
        // A successful TlsGetValue resets the last error, so this value lasts only if the heap
        // restores it.
        SetLastError(ERROR_ACCESS_DENIED);
        void* const block = std::malloc(32);   // the thread's first: makes its cache
        std::free(block);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }).join();
    SetLastError(ERROR_FILE_NOT_FOUND);
    void* const block = std::malloc(2000);   // msvcrt's
    std::free(block);
    void* const small = std::realloc(std::malloc(32), 48);
    std::free(small);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Threads that end hand their caches back, and blocks made on one thread are
// freed on another, as the viewer's decoding does.
TEST_F(ThreadCachingHeapTest, BlocksCrossThreadsThatComeAndGo) {
    for (int round = 0; round < 20; ++round) {
        std::vector<std::vector<std::string>> made(4);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < made.size(); ++t) {
            threads.emplace_back([&, t] {
                // Lengths run from 20 to 219, too long for the inline buffer, so each string owns
                // a block.
                for (int i = 0; i < 2000; ++i) made[t].push_back(std::string(20 + i % 200, char('a' + t)));
            });
        }
        // The makers must finish before other threads take their vectors.
        for (std::thread& thread : threads) thread.join();
        threads.clear();
        for (size_t t = 0; t < made.size(); ++t) {
            threads.emplace_back([&, t] {
                // Thread 0 takes vector 1 and thread 3 wraps round to vector 0, so no two threads
                // share one; the strings are freed as the taker ends.
                std::vector<std::string> others = std::move(made[(t + 1) % made.size()]);
                for (const std::string& text : others)
                    ASSERT_EQ(text, std::string(text.size(), char('a' + (t + 1) % made.size())));
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
}

}  // namespace
