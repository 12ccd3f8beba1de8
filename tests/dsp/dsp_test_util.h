// Small helpers shared by the filter tests: bit patterns, a seeded generator
// and a fixed 32-bit hash, so that runs are reproducible on every machine.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/engine.h"
#include "reproducible/bits.h"
#include "support/engine_setup.h"

using reproducible::bitsOf;
using reproducible::floatOf;
using testsupport::startEngine;

// xorshift32: a fixed sequence for a given seed, independent of the standard library.
struct TestRng {
    uint32_t state;
    explicit TestRng(uint32_t seed) : state(seed ? seed : 1u) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [0, 1), 24 bits.
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    // Uniform in [-1, 1).
    float signedUnit() { return unit() * 2.0f - 1.0f; }
    uint32_t below(uint32_t n) { return next() % n; }
};

inline std::vector<float> randomSignal(uint32_t seed, size_t n) {
    TestRng rng(seed);
    std::vector<float> v(n);
    for (float& s : v) s = rng.signedUnit();
    return v;
}

// FNV-1a over the bit patterns of the samples.
inline uint32_t hashSamples(const float* x, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        uint32_t u = bitsOf(x[i]);
        for (int k = 0; k < 4; ++k) {
            h ^= (u >> (8 * k)) & 0xFFu;
            h *= 16777619u;
        }
    }
    return h;
}

inline void processBlock(Engine* e, const float* x, float* y, int32_t n) {
    float* in[1] = {const_cast<float*>(x)};
    float* out[1] = {y};
    engineProcess(e, in, out, n);
}

inline bool sameBytes(const Engine& a, const Engine& b) {
    return std::memcmp(&a, &b, sizeof(Engine)) == 0;
}
