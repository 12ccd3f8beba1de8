// The processor's saved state as bytes: Cutoff then Q, each a 32-bit float
// stored little-endian, eight bytes in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/bits.h"

namespace testsupport {

// The eight bytes of a state holding the two values.
inline std::vector<uint8_t> stateBytes(float cutoff, float q) {
    const uint32_t words[2] = {bitsOf(cutoff), bitsOf(q)};
    std::vector<uint8_t> out(8);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    return out;
}

// The float stored at offset (0 for Cutoff, 4 for Q) of state bytes.
inline float stateFloat(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i) word |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return floatOf(word);
}

}  // namespace testsupport
