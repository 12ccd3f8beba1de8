#include "shared/worker_pool.h"

#include "platform/stop_signals.h"

WorkerPool::WorkerPool(int threads) {
    for (int i = 1; i < threads; ++i) {
        workers_.emplace_back([this] {
            keepStopSignalsOffThisThread();
            work();
        });
    }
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
// with mutex_ unlocked. A task that throws ends the batch: no task is
// handed out after it, and the first exception is kept for run().
void WorkerPool::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < count_) {
        const int i = next_++;
        ++running_;
        lock.unlock();
        std::exception_ptr thrown;
        try {
            (*task_)(i);
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        if (thrown != nullptr) {
            if (failure_ == nullptr) failure_ = thrown;
            next_ = count_;
        }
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
        failure_ = nullptr;
        ++batch_;
    }
    start_.notify_all();
    take();
    std::unique_lock<std::mutex> lock(mutex_);
    // Every task has returned before run() does, also when one threw:
    // none still uses what the caller's task refers to.
    finished_.wait(lock, [&] { return next_ >= count_ && running_ == 0; });
    task_ = nullptr;
    if (failure_ != nullptr) {
        std::exception_ptr thrown = failure_;
        failure_ = nullptr;
        lock.unlock();
        std::rethrow_exception(thrown);
    }
}
