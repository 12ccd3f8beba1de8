// The processor's one-byte spin lock over the parameter mirror. Taking is an
// atomic exchange of 1 that finds 0, a full barrier. Releasing is a store of 0
// with release order, which is a correct unlock: every access made while
// holding the lock happens before the store, and the next exchange that reads
// the 0 sees them all. It is cheaper than a second exchange on the audio
// thread, which releases twice per block.
#pragma once

#include <cstdint>

// One attempt, never waits: true when the lock is now held by the caller.
inline bool syncLockTry(uint8_t* lock) {
    return __atomic_exchange_n(lock, static_cast<uint8_t>(1), __ATOMIC_SEQ_CST) == 0;
}

inline void syncLockRelease(uint8_t* lock) {
    __atomic_store_n(lock, static_cast<uint8_t>(0), __ATOMIC_RELEASE);
}

// Spins until the lock is held, yielding the thread between attempts. Not for
// the audio thread.
void syncLockTake(uint8_t* lock);
