// The processor's component state as bytes: Cutoff then Q, each a 32-bit
// float stored little-endian, eight bytes in all. Encoded and decoded here
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

constexpr size_t stateSize = 8;
constexpr size_t stateCutoffOffset = 0;
constexpr size_t stateQOffset = 4;

// The eight bytes of a state holding the two values.
std::vector<uint8_t> stateBytes(float cutoff, float q);

// The float stored at offset (stateCutoffOffset or stateQOffset) of state
// bytes; the caller sees that offset + 4 bytes exist.
float stateFloat(const std::vector<uint8_t>& bytes, size_t offset);

// Both values of a state of exactly eight bytes; false for any other length.
bool stateValues(const std::vector<uint8_t>& bytes, float* cutoff, float* q);

}  // namespace host
