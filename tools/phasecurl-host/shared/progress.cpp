/*
 * Keeps a thread that waits on a condition variable and redraws each time 250 ms pass without a
 * stop; stop sets the flag under the mutex, wakes and joins the thread, then erases the line.
 */
#include "shared/progress.h"

#include "platform/stop_signals.h"

#include <cstdio>

Progress::Progress(bool shown, int64_t totalSamples)
    : shown_(shown), total_(totalSamples), start_(std::chrono::steady_clock::now()) {
    if (shown_) {
        thread_ = std::thread([this] {
            keepStopSignalsOffThisThread();
            run();
        });
    }
}

Progress::~Progress() {
    stop();
}

void Progress::stop() {
    // No thread was started when shown is false, and none is left after a first stop, so the
    // destructor may call this again.
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // Only after the join, or a last redraw could follow the erasing.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void Progress::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) draw();
}

void Progress::draw() {
    const int64_t done = done_.load(std::memory_order_relaxed);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    const double percent = total_ > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total_) : 0.0;
    char left[32] = "--:--";
    // Without a rate, or with more done than the total, "--:--" stays.
    if (rate > 0.0 && total_ >= done) {
        // Rounded to the nearest second: 90 million samples left at 1 million a second print as
        // 1:30.
        const long s = static_cast<long>(static_cast<double>(total_ - done) / rate + 0.5);
        std::snprintf(left, sizeof left, "%ld:%02ld", s / 60, s % 60);
    }
    std::fprintf(stderr, "\r\033[Krendering %5.1f%%  %.1f M samples/s  %s left", percent, rate / 1e6, left);
    std::fflush(stderr);
}
