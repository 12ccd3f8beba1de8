#include "vst3host/state_bytes.h"

#include <cstring>

namespace host {

namespace {

uint32_t wordOf(float v) {
    uint32_t w = 0;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

}  // namespace

std::vector<uint8_t> stateBytes(float cutoff, float q) {
    const uint32_t words[2] = {wordOf(cutoff), wordOf(q)};
    std::vector<uint8_t> out(stateSize);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    return out;
}

float stateFloat(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i) word |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    float v = 0.0f;
    std::memcpy(&v, &word, sizeof v);
    return v;
}

bool stateValues(const std::vector<uint8_t>& bytes, float* cutoff, float* q) {
    if (bytes.size() != stateSize) return false;
    *cutoff = stateFloat(bytes, stateCutoffOffset);
    *q = stateFloat(bytes, stateQOffset);
    return true;
}

}  // namespace host
