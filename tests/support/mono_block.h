// One mono bus each way in a ProcessData, as a host hands its buffers over:
// MonoBuses over buffers the caller owns, MonoBlock over buffers of its own.
// Free of GoogleTest, so that the benchmarks and fuzz targets can use it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vst3/audio_processor.h"

namespace testsupport {

// The channel arrays and buses point into the object itself: it stays where
// it was made (no copy, no move).
struct MonoBuses {
    float* inputPtrs[1];
    float* outputPtrs[1];
    AudioBusBuffers inputBus{};
    AudioBusBuffers outputBus{};
    ProcessData data{};

    MonoBuses(float* in, float* out, int32_t numSamples, IParameterChanges* changes = nullptr) {
        inputPtrs[0] = in;
        outputPtrs[0] = out;
        inputBus.numChannels = 1;
        inputBus.channelBuffers32 = inputPtrs;
        outputBus.numChannels = 1;
        outputBus.channelBuffers32 = outputPtrs;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = changes;
    }
    MonoBuses(const MonoBuses&) = delete;
    MonoBuses& operator=(const MonoBuses&) = delete;
};

// The buffers of a MonoBlock, made before the buses that point into them.
struct MonoBuffers {
    std::vector<float> input;
    std::vector<float> output;
};

// n zero samples each way (at least one, so that a block of n <= 0 still
// has valid buffer addresses).
struct MonoBlock : MonoBuffers, MonoBuses {
    explicit MonoBlock(int32_t n, IParameterChanges* changes = nullptr)
        : MonoBuffers{std::vector<float>(static_cast<size_t>(n > 0 ? n : 1), 0.0f),
                      std::vector<float>(static_cast<size_t>(n > 0 ? n : 1), 0.0f)},
          MonoBuses(input.data(), output.data(), n, changes) {}

    // Copies samples into the input buffer (which keeps its address).
    void fill(const std::vector<float>& samples) { std::copy(samples.begin(), samples.end(), input.begin()); }
};

}  // namespace testsupport
