// The impulse response of the bundle's processor, recorded as a host plays a
// restored project: the settings handed over as the component state before
// activation, so that the first sample is already filtered with them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vst3/factory.h"

// A unit impulse followed by length - 1 zeros through a new processor of
// factory's plug-in, started with the component state of the two plain
// values at sampleRate. False with the reason in error when the plug-in
// refuses a step.
bool recordImpulseResponse(IPluginFactory3* factory, float cutoff, float q, double sampleRate, size_t length,
                           std::vector<float>& ir, std::string& error);
