// The processor's one-byte spin lock over the parameter mirror. Taking is an
// atomic exchange of 1 that finds 0; releasing is an atomic exchange of 0.
// Both are full barriers.
#pragma once

#include <cstdint>

// One attempt, never waits: true when the lock is now held by the caller.
inline bool syncLockTry(uint8_t* lock) {
    return __atomic_exchange_n(lock, static_cast<uint8_t>(1), __ATOMIC_SEQ_CST) == 0;
}

inline void syncLockRelease(uint8_t* lock) {
    (void)__atomic_exchange_n(lock, static_cast<uint8_t>(0), __ATOMIC_SEQ_CST);
}

// Spins until the lock is held, yielding the thread between attempts. Not for
// the audio thread.
void syncLockTake(uint8_t* lock);
