// The progress line of a render on a terminal: percent, samples per second
// and time left, redrawn on stderr at most four times a second by a thread
// of its own, and wiped when the render ends. Workers only add to a count.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class Progress {
public:
    // Shows nothing unless shown is true (stderr is a terminal and --quiet
    // was not given).
    Progress(bool shown, int64_t totalSamples);
    ~Progress();

    void add(int64_t samples) { done_.fetch_add(samples, std::memory_order_relaxed); }
    // Stops the redraws and wipes the line.
    void stop();

private:
    void run();
    void draw();

    bool shown_;
    int64_t total_;
    std::atomic<int64_t> done_{0};
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
