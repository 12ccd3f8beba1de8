// The fixed test signal: a unit impulse, silence for the impulse response to
// ring out, then white noise from a fixed-seed generator.
#pragma once

#include <cstdint>
#include <vector>

std::vector<float> testSignal(uint32_t sampleRate, double seconds);
