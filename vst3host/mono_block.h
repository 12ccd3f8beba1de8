// One mono bus each way in a ProcessData, as a host hands its buffers over
// (MonoBuses over buffers the caller owns, MonoBlock over buffers of its
// own), and the block runner that makes the process call with the MXCSR as
// the host chooses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vst3/audio_processor.h"

namespace host {

// The channel arrays and buses point into the object itself: it stays where
// it was made (no copy, no move).
struct MonoBuses {
    float* inputPtrs[1];
    float* outputPtrs[1];
    AudioBusBuffers inputBus{};
    AudioBusBuffers outputBus{};
    ProcessData data{};

    MonoBuses(float* in, float* out, int32_t numSamples, IParameterChanges* changes = nullptr,
              int32_t processMode = kRealtime);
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
    explicit MonoBlock(int32_t n, IParameterChanges* changes = nullptr);

    // Copies samples into the input buffer (which keeps its address).
    void fill(const std::vector<float>& samples) { std::copy(samples.begin(), samples.end(), input.begin()); }
};

// How the host runs one process call.
struct BlockRun {
    bool setMxcsr = false;  // run the call with the MXCSR set to mxcsr (else as the host thread has it)
    uint32_t mxcsr = 0;
    uint32_t* mxcsrOnReturn = nullptr;  // if given, gets the register as the call left it
};

// One process call over data. The host's own MXCSR is the same afterwards
// whatever the plug-in did with it.
tresult runBlock(IAudioProcessor* processor, ProcessData& data, const BlockRun& run = {});

// One mono block of n samples from in to out (in place when they are the
// same) with the given parameter changes (may be null).
tresult processMono(IAudioProcessor* processor, float* in, float* out, int32_t n, IParameterChanges* changes,
                    int32_t processMode = kRealtime, const BlockRun& run = {});

}  // namespace host
