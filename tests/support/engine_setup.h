// An engine prepared the way the processor prepares its own on activation, as
// the reference that processor and filter results are compared with.
#pragma once

#include <cstring>

#include "dsp/engine.h"

namespace testsupport {

// Every byte zero first (so that engines compared byte for byte agree in
// their padding too), then init, the two targets, the rate and a reset.
inline void startEngine(Engine* e, float sampleRate, float cutoff = 1000.0f, float q = 0.5f) {
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    engineInit(e);
    engineSetParameter(e, engineParamCutoff, cutoff);
    engineSetParameter(e, engineParamQ, q);
    engineSetSampleRate(e, sampleRate);
    engineReset(e);
}

}  // namespace testsupport
