#include "thread_locals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> destroyedInPlace{0};
std::atomic<int> destroyedElsewhere{0};

// Its destructor tells whether it runs on the object the thread's variable
// names: a destructor run on storage already freed finds the variable made
// anew elsewhere.
struct Resident {
    std::vector<int> payload = std::vector<int>(16, 7);
    ~Resident();
};
thread_local Resident resident;

Resident::~Resident() { (this == &resident ? destroyedInPlace : destroyedElsewhere)++; }

}  // namespace

TEST(ThreadLocals, AThreadThatEndsDestroysItsObjectsInTheirOwnStorage) {
    EXPECT_EQ(zrThreadLocalsDestroyedInPlace, 1);
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([] { resident.payload.push_back(1); });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(destroyedInPlace.load(), kThreads);
    EXPECT_EQ(destroyedElsewhere.load(), 0);
}
