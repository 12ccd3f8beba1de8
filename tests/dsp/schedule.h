// Seeded schedules of parameter changes and block lengths for the long tests.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/dsp_test_util.h"

struct ScheduleStep {
    bool setCutoff;
    float cutoff;
    bool setQ;
    float q;
    int32_t blockLength;
};

// Changes of either, both or neither setting, with block lengths from 0 to a
// few thousand samples, mostly short.
inline ScheduleStep nextScheduleStep(TestRng& rng) {
    ScheduleStep s{};
    const uint32_t what = rng.below(4);
    s.setCutoff = what == 0 || what == 2;
    s.setQ = what == 1 || what == 2;
    s.cutoff = 20.0f * std::pow(1000.0f, rng.unit());
    s.q = 0.5f + 9.5f * rng.unit();
    if (rng.below(8) == 0) s.cutoff = std::round(s.cutoff);
    if (rng.below(16) == 0) s.cutoff = rng.below(2) ? 20.0f : 20000.0f;
    if (rng.below(16) == 0) s.q = rng.below(2) ? 0.5f : 10.0f;
    switch (rng.below(4)) {
    case 0: s.blockLength = static_cast<int32_t>(rng.below(8)); break;
    case 1: s.blockLength = static_cast<int32_t>(rng.below(80)); break;
    case 2: s.blockLength = static_cast<int32_t>(rng.below(700)); break;
    default: s.blockLength = static_cast<int32_t>(rng.below(4000)); break;
    }
    return s;
}

inline void applyScheduleStep(Engine* e, const ScheduleStep& s) {
    if (s.setCutoff) engineSetParameter(e, engineParamCutoff, s.cutoff);
    if (s.setQ) engineSetParameter(e, engineParamQ, s.q);
}
