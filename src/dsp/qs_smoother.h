// One-pole smoother with a snap: glides a setting toward its target and takes
// the target exactly once it is close enough, so that resting settings cost
// nothing downstream.
#pragma once

#include "dsp/qs_fastmath.h"

struct qs_smoother_control {
    float rate_over_2pi;      // sample rate / (2 pi)
    float pole;               // feedback coefficient, 0 means no smoothing
    float snap_threshold_sq;  // snap_threshold squared
    float cutoff_hz;          // the smoother's own cutoff frequency
    float snap_threshold;     // absolute distance, or fraction of the target
};

void qs_smoother_init(qs_smoother_control* c);
void qs_smoother_set_time_constant(qs_smoother_control* c, float seconds);
void qs_smoother_set_sample_rate(qs_smoother_control* c, float sample_rate);

// One step from current toward target; snaps when |y - target| <= threshold.
inline float qs_smoother_step_abs(const qs_smoother_control* c, float current, float target) {
    const float y = (current - target) * c->pole + target;
    const float d = y - target;
    return (d * d <= c->snap_threshold_sq) ? target : y;
}

// One step; snaps when |y - target| <= threshold * |target|.
inline float qs_smoother_step_rel(const qs_smoother_control* c, float current, float target) {
    const float y = (current - target) * c->pole + target;
    const float d = y - target;
    return (d * d <= (target * c->snap_threshold_sq) * target) ? target : y;
}
