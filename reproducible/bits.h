// Bit patterns of floating-point values, for tests that compare results to
// the bit: two values are the same when their patterns are equal as integers
// (so NaN equals the same NaN, and 0.0 differs from -0.0).
#pragma once

#include <cstdint>
#include <cstring>

namespace reproducible {

inline uint32_t bitsOf(float v) {
    uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline uint64_t bitsOf(double v) {
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline float floatOf(uint32_t b) {
    float v = 0.0f;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

inline double doubleOf(uint64_t b) {
    double v = 0.0;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

}  // namespace reproducible
