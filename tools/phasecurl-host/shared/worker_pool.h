// A fixed set of worker threads that runs one batch of numbered tasks at a
// time; the calling thread takes tasks too and returns when all are done.
//
// Threads. The pool belongs to the thread that makes it (its owner): only
// that thread calls run and the destructor, one batch at a time. The tasks
// of a batch run at once on the workers and the owner, in no set order, so
// task i may write only what is task i's own (its slot of a per-task
// array, the plug-in instance of its channel) and may only read what the
// owner set up before run. A task never calls run on its own pool: the
// batch in progress would be taken over. Everything a task wrote is seen by
// the owner once run returns (the pool's lock orders it), and everything
// the owner wrote before run is seen by the tasks.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // [owner thread] Starts threads - 1 workers; threads counts the caller:
    // 1 runs every task on the caller.
    explicit WorkerPool(int threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // [owner thread, no batch running] Stops and joins the workers.
    ~WorkerPool();

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    // [owner thread; waits for the batch] Runs task(0) .. task(count - 1),
    // spread over the threads, and returns once every one has finished. A
    // task that throws (on any thread) ends the batch: the tasks not yet
    // begun are skipped, and run() throws the first exception on the
    // calling thread once the others have returned.
    void run(int count, const std::function<void(int)>& task);

private:
    void work();  // [each worker] waits for a batch, takes its tasks, until stopping_
    void take();  // [owner or worker] runs tasks of the batch until none is left

    std::vector<std::thread> workers_;  // [owner thread] made and joined by the owner only
    // [any of the pool's threads, under mutex_] The batch: its task (the
    // owner's, valid during run), the next number to take, the tasks taken
    // and not finished, and a count of batches that wakes the workers.
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable finished_;
    const std::function<void(int)>* task_ = nullptr;
    int count_ = 0;
    int next_ = 0;
    int running_ = 0;  // tasks taken and not yet finished
    unsigned batch_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;  // the batch's first exception
};
