// The progress line of a render on a terminal: percent, samples per second
// and time left, redrawn on stderr at most four times a second by a thread
// of its own, and wiped when the render ends. Workers only add to a count.
//
// Threads. The command's thread makes it, stops it and destroys it; the
// drawing thread reads the count and writes stderr only; any number of
// threads (the renders' writing threads) add to the count at once. The
// render keeps its own warnings and errors until stop has wiped the line.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class Progress {
public:
    // [command's thread] Shows nothing unless shown is true (stderr is a
    // terminal and --quiet was not given); else starts the drawing thread.
    Progress(bool shown, int64_t totalSamples);
    // [command's thread] Stops it, as stop does.
    ~Progress();

    // [any thread; lock-free, never waits] Counts samples done. The count is
    // only shown, so no order with other memory is needed.
    void add(int64_t samples) { done_.fetch_add(samples, std::memory_order_relaxed); }
    // [command's thread, after every add] Stops the redraws, joins the
    // drawing thread and wipes the line.
    void stop();

private:
    void run();   // [drawing thread] redraws until stopping_
    void draw();  // [drawing thread] reads done_ and the fixed fields, writes stderr

    // [fixed] Set by the constructor, read by the drawing thread.
    bool shown_;
    int64_t total_;
    std::atomic<int64_t> done_{0};
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;  // [under mutex_] set by stop, waited on by the drawing thread
    std::thread thread_;     // [command's thread]
};
