/*
 * Waits for the lock by repeating syncLockTry, giving up the thread's time slice after a failed
 * attempt.
 */
#include "processor/sync_lock.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sched.h>
#endif

namespace {
void yieldThread() {
#if defined(_WIN32)
    SwitchToThread();
#else
    sched_yield();
#endif
}
}  // namespace

void syncLockTake(uint8_t* lock) {
    while (!syncLockTry(lock)) yieldThread();
}
