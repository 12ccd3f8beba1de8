/*
 * Turns a time constant and a sample rate into the smoothing pole; init must run before the rate
 * is set.
 */
#include "dsp/qs_smoother.h"

namespace {
constexpr float default_time_constant = 0.005f;
constexpr float default_snap_threshold = 0.001f;  // bits 0x3A83126F
constexpr float no_smoothing_above_hz = 159154944.0f;  // bits 0x4D17C830, about 1e9 / (2 pi)
}  // namespace

void qs_smoother_init(qs_smoother_control* c) {
    qs_smoother_set_time_constant(c, default_time_constant);
    c->snap_threshold = default_snap_threshold;
}

void qs_smoother_set_time_constant(qs_smoother_control* c, float seconds) {
    // The pole keeps its old value until qs_smoother_set_sample_rate runs again.
    c->cutoff_hz = qs_fastmath_one_over_two_pi * qs_fastmath_reciprocal(seconds);
}

void qs_smoother_set_sample_rate(qs_smoother_control* c, float sample_rate) {
    c->rate_over_2pi = sample_rate * qs_fastmath_one_over_two_pi;
    // Zero seconds gives an infinite cutoff and lands here, so each step reaches its target at
    // once.
    if (c->cutoff_hz > no_smoothing_above_hz) {
        c->pole = 0.0f;
    } else {
        // For 5 ms at 48000 Hz: 7639 / (31.8 + 7639), about 0.996.
        c->pole = c->rate_over_2pi * qs_fastmath_reciprocal(c->cutoff_hz + c->rate_over_2pi);
    }
    c->snap_threshold_sq = c->snap_threshold * c->snap_threshold;
}
