// The effect engine: one mono allpass with two parameters addressed by number
// (0 cutoff in Hz, 1 Q). The plug-in reaches the filter only through these
// five operations.
#pragma once

#include <cstdint>

#include "dsp/qs_allpass2.h"

struct Engine {
    qs_allpass2_control allpassControl;
    qs_allpass2_memory allpassMemory;
};

constexpr uint64_t engineParamCutoff = 0;
constexpr uint64_t engineParamQ = 1;

void engineInit(Engine* e);
void engineSetSampleRate(Engine* e, float sampleRate);
void engineReset(Engine* e);
void engineSetParameter(Engine* e, uint64_t number, float value);
// Filters input channel 0 into output channel 0 for n samples; n <= 0 does
// nothing. Further channels are not read.
void engineProcess(Engine* e, float* const* inputs, float* const* outputs, int32_t n);
