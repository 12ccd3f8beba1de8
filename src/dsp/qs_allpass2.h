// Second-order allpass over the state-variable filter: 2 (lp + hp) - x.
#pragma once

#include <cstdint>

#include "dsp/qs_svf.h"

struct qs_allpass2_control {
    qs_svf_control svf_control;
};

struct qs_allpass2_memory {
    qs_svf_memory svf_memory;
};

void qs_allpass2_init(qs_allpass2_control* c);
void qs_allpass2_set_sample_rate(qs_allpass2_control* c, float sample_rate);
void qs_allpass2_reset(qs_allpass2_control* c, qs_allpass2_memory* m);

inline void qs_allpass2_set_cutoff(qs_allpass2_control* c, float value) {
    qs_svf_set_cutoff(&c->svf_control, value);
}

inline void qs_allpass2_set_q(qs_allpass2_control* c, float value) {
    qs_svf_set_q(&c->svf_control, value);
}

inline float qs_allpass2_tick(qs_allpass2_control* c, qs_allpass2_memory* m, float x) {
    const qs_svf_outputs o = qs_svf_tick(&c->svf_control, &m->svf_memory, x);
    const float s = o.hp + o.lp;
    return (s + s) - x;
}

// Filters n samples from x into y (which may be the same buffer); the
// coefficient update runs before every sample.
void qs_allpass2_process(qs_allpass2_control* c, qs_allpass2_memory* m, const float* x, float* y, int32_t n);
