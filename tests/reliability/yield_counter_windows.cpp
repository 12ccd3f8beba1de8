#include "yield_counter.h"

#include <windows.h>

#include <atomic>

namespace {
thread_local uint64_t threadYields = 0;
std::atomic<uint64_t> allYields{0};

BOOL WINAPI countingSwitchToThread() {
    ++threadYields;
    allYields.fetch_add(1, std::memory_order_relaxed);
    using Fn = BOOL(WINAPI*)();
    static const Fn real = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SwitchToThread")));
    return real ? real() : FALSE;
}
}  // namespace

// Code linked into this program calls SwitchToThread through the import
// pointer __imp_SwitchToThread; defining that pointer here makes the linker
// bind every such call to the counter instead of the import library's entry.
extern "C" {
extern BOOL(WINAPI* const __imp_SwitchToThread)();
BOOL(WINAPI* const __imp_SwitchToThread)() = countingSwitchToThread;
}

uint64_t yieldsOfThisThread() {
    return threadYields;
}

uint64_t yieldsOfAllThreads() {
    return allYields.load(std::memory_order_relaxed);
}
