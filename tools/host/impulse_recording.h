// The impulse response of the bundle's processor, recorded as a host plays a
// restored project: the settings handed over as the component state before
// activation, so that the first sample is already filtered with them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vst3/factory.h"

struct ImpulseSettings {
    float cutoffHz;
    float q;
    double rateHz;
};

// A unit impulse followed by length - 1 zeros through a new processor of
// factory; false with the reason in error when the processor refuses a step.
bool recordImpulseResponse(IPluginFactory3* factory, const ImpulseSettings& settings, size_t length,
                           std::vector<float>& ir, std::string& error);
