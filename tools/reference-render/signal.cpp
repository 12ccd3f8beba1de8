#include "reference-render/signal.h"

#include <cmath>

std::vector<float> testSignal(uint32_t sampleRate, double seconds) {
    const size_t n = static_cast<size_t>(std::llround(seconds * sampleRate));
    std::vector<float> s(n, 0.0f);
    if (n > 0) s[0] = 1.0f;
    // Noise from a quarter second on: xorshift32, 24 bits of each word, an
    // exact float in [-0.5, 0.5).
    uint32_t state = 0x2545F491u;
    for (size_t i = sampleRate / 4; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        s[i] = static_cast<float>(state >> 8) * (1.0f / 16777216.0f) - 0.5f;
    }
    return s;
}
