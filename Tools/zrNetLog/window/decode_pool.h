#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads that decode messages again for the window: a tree that the user
// opens, copies or expands goes before the work of a search.
class DecodePool {
public:
    enum class Priority { Now, Background };

    // One thread per processor, at least two.
    DecodePool();
    // Runs no further task: waits for those running, drops the others.
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    void post(std::function<void()> task, Priority priority);
    int threadCount() const { return int(threads_.size()); }

private:
    void work();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> now_;
    std::deque<std::function<void()>> background_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};
