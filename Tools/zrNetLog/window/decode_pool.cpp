#include "window/decode_pool.h"

#include <algorithm>

DecodePool::DecodePool() {
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

DecodePool::~DecodePool() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        now_.clear();
        background_.clear();
    }
    posted_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void DecodePool::post(std::function<void()> task, Priority priority) {
    {
        std::lock_guard lock(mutex_);
        (priority == Priority::Now ? now_ : background_).push_back(std::move(task));
    }
    posted_.notify_one();
}

void DecodePool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            posted_.wait(lock, [this] { return ending_ || !now_.empty() || !background_.empty(); });
            if (ending_) return;
            std::deque<std::function<void()>>& queue = now_.empty() ? background_ : now_;
            task = std::move(queue.front());
            queue.pop_front();
        }
        task();
    }
}
