// The reference rendering: the project's own engine run directly over one
// channel, with the parameter values reaching it the way the processor
// hands them on (normalized value mapped to plain, rounded, clamped, narrowed
// to a float) and with the processor's floating-point mode (flush to zero,
// denormals are zero) during processing. With automation lanes, the signal
// goes in blocks and each block's queue points are taken in as the
// processor takes them: the point at the block's first sample before the
// block, the last point inside the block after it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/automation.h"

namespace reference {

enum class Arrival {
    // The values reached the processor before its last activation, so the
    // filter starts on them without a glide (what a host does when it sets
    // the parameters and then resets or re-activates the plug-in).
    BeforeActivation,
    // The processor was activated with the defaults and the values arrive in
    // the first block at sample offset 0: the filter glides to them.
    FirstBlock,
    // The plain values were handed over as the component state before
    // activation (a host opening a project): each is rounded and clamped as
    // the state is read, and the filter starts on them.
    State,
};

struct RenderSettings {
    float sampleRate = 48000.0f;
    double cutoffNormalized = 0.0;  // for BeforeActivation and FirstBlock
    double qNormalized = 0.0;
    float statePlain[2] = {1000.0f, 0.5f};  // for State: Cutoff, Q
    Arrival arrival = Arrival::BeforeActivation;
    int32_t blockSize = 512;
    std::vector<Lane> lanes;  // parameter numbers are rows of the parameter table
};

// The plain value the processor stores for a normalized value of a row.
float plainFromNormalized(int row, double normalized);

// The rows of the parameter table as the automation reads them.
std::vector<AutomatedParameter> referenceParameters();

std::vector<float> renderReference(const std::vector<float>& input, const RenderSettings& settings);

}  // namespace reference
