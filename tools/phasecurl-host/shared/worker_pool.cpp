#include "shared/worker_pool.h"

WorkerPool::WorkerPool(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// Takes and runs tasks of the current batch until none is left; called
// with mutex_ unlocked.
void WorkerPool::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < count_) {
        const int i = next_++;
        ++running_;
        lock.unlock();
        (*task_)(i);
        lock.lock();
        if (--running_ == 0 && next_ >= count_) finished_.notify_all();
    }
}

void WorkerPool::work() {
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || batch_ != seen; });
            if (stopping_) return;
            seen = batch_;
        }
        take();
    }
}

void WorkerPool::run(int count, const std::function<void(int)>& task) {
    if (workers_.empty() || count <= 1) {
        for (int i = 0; i < count; ++i) task(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &task;
        count_ = count;
        next_ = 0;
        running_ = 0;
        ++batch_;
    }
    start_.notify_all();
    take();
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return next_ >= count_ && running_ == 0; });
    task_ = nullptr;
}
