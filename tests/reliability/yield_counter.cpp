#include "yield_counter.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {
thread_local uint64_t threadYields = 0;
std::atomic<uint64_t> allYields{0};
}  // namespace

// Statically linked code that calls sched_yield binds to this definition
// rather than to the C library's.
extern "C" int sched_yield() noexcept {
    ++threadYields;
    allYields.fetch_add(1, std::memory_order_relaxed);
    return static_cast<int>(syscall(SYS_sched_yield));
}

uint64_t yieldsOfThisThread() {
    return threadYields;
}

uint64_t yieldsOfAllThreads() {
    return allYields.load(std::memory_order_relaxed);
}
