/*
 * Prepares the filter in order: init, sample rate, then reset, whose coefficient update needs the
 * rate-derived values.
 */
#include "dsp/qs_svf.h"

namespace {
constexpr float pi = 0x1.921FB6p+1f;              // 3.1415927, bits 0x40490FDB
constexpr float prewarp_limit_ratio = 0x1.FEF9DCp-2f;  // 0.499, bits 0x3EFF7CEE
}  // namespace

void qs_svf_init(qs_svf_control* c) {
    qs_smoother_init(&c->smoother);
    c->cutoff = 1000.0f;
    c->q = 0.5f;
    // At 1 the prewarp target is the cutoff itself and prewarp_hz cancels out.
    c->prewarp_follow = 1.0f;
    c->prewarp_hz = 1000.0f;
}

void qs_svf_set_sample_rate(qs_svf_control* c, float sample_rate) {
    qs_smoother_set_sample_rate(&c->smoother, sample_rate);
    c->pi_over_fs = pi / sample_rate;
    // 23952 Hz at 48000, which keeps the tangent's argument below a quarter turn.
    c->prewarp_limit = sample_rate * prewarp_limit_ratio;
}

void qs_svf_reset(qs_svf_control* c, qs_svf_memory* m) {
    c->cutoff_smoothed = c->cutoff;
    c->q_smoothed = c->q;
    c->prewarp_smoothed = qs_svf_prewarp_target(c);
    // The smoothed values already equal their targets, so the forced steps leave them there.
    qs_svf_do_update_coeffs(c, true);
    m->hp_prev = 0.0f;
    m->lp_prev = 0.0f;
    m->bp_prev = 0.0f;
    m->cutoff_prev = c->cutoff;
}
