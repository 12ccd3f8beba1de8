// The reference rendering: the project's own engine run directly over a
// whole signal, with the parameter values reaching it the way the processor
// hands them on (normalized value mapped to plain, rounded, clamped, narrowed
// to a float) and with the processor's floating-point mode (flush to zero,
// denormals are zero) during processing.
#pragma once

#include <vector>

enum class Arrival {
    // The values reached the processor before its last activation, so the
    // filter starts on them without a glide (what a host does when it sets
    // the parameters and then resets or re-activates the plug-in).
    BeforeActivation,
    // The processor was activated with the defaults and the values arrive in
    // the first block at sample offset 0: the filter glides to them.
    FirstBlock,
};

struct RenderSettings {
    float sampleRate = 48000.0f;
    double cutoffNormalized = 0.0;
    double qNormalized = 0.0;
    Arrival arrival = Arrival::BeforeActivation;
};

// The plain value the processor stores for a normalized value of a row.
float plainFromNormalized(int row, double normalized);

std::vector<float> renderReference(const std::vector<float>& input, const RenderSettings& settings);
