// White noise from a seed, the same with every compiler and C runtime: the
// top 24 bits of each SplitMix64 word as an exact float in [-0.5, 0.5).
#pragma once

#include <cstdint>
#include <vector>

#include "reproducible/split_mix.h"

namespace reproducible {

inline void fillNoise(std::vector<float>& samples, uint64_t seed) {
    SplitMix64 rng{seed};
    for (float& s : samples) s = static_cast<float>(rng.next() >> 40) * (1.0f / 16777216.0f) - 0.5f;
}

}  // namespace reproducible
