// The impulse response of the bundle's processor, recorded as a host plays a
// restored project: the settings handed over as the component state before
// activation, so that the first sample is already filtered with them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vst3/factory.h"

// A unit impulse followed by length - 1 zeros through a new instance of
// factory's plug-in, started with the plain value of each parameter (in the
// controller's order; NaN keeps the plug-in's own) at sampleRate. False
// with the reason in error when the plug-in refuses a step.
bool recordImpulseResponse(IPluginFactory3* factory, const std::vector<double>& plain, double sampleRate,
                           size_t length, std::vector<float>& ir, std::string& error);
