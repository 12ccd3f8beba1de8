// Ratios between benchmarks of the same run, printed after all benchmarks have
// run. Each benchmark file registers the pairs it knows; main.cpp prints those
// whose two benchmarks both ran.
#pragma once

#include <vector>

struct BenchRatio {
    const char* numerator;    // full benchmark name, as Google Benchmark reports it
    const char* denominator;  // full benchmark name; with counter set, only what the table shows
    double target;            // the ratio should stay at or below this; 0 for none
    // When set, the ratio is this counter of the numerator benchmark, which
    // times both sides in the same iterations (its smallest value over
    // repetitions); the denominator is then not looked up.
    const char* counter = nullptr;
};

// Returns true so that it can initialise a namespace-scope constant.
bool registerBenchRatio(const BenchRatio& ratio);
const std::vector<BenchRatio>& benchRatios();
