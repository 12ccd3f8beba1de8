// Counts the thread yields of the calling thread. The test binaries that
// include yield_counter.cpp define sched_yield themselves, so every yield the
// processor's spin lock makes in them passes through the counter.
#pragma once

#include <cstdint>

// Yields made by the calling thread since it started.
uint64_t yieldsOfThisThread();
// Yields made by all threads.
uint64_t yieldsOfAllThreads();
