// A fixed set of worker threads that runs one batch of numbered tasks at a
// time; the calling thread takes tasks too and returns when all are done.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // threads counts the caller: 1 runs every task on the caller.
    explicit WorkerPool(int threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    // Runs task(0) .. task(count - 1), spread over the threads.
    void run(int count, const std::function<void(int)>& task);

private:
    void work();
    void take();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable finished_;
    const std::function<void(int)>* task_ = nullptr;
    int count_ = 0;
    int next_ = 0;
    int running_ = 0;  // tasks taken and not yet finished
    unsigned batch_ = 0;
    bool stopping_ = false;
};
