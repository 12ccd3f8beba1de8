// Smoothed, prewarped state-variable filter (trapezoidal integrators) giving
// low-pass, band-pass and high-pass outputs per sample.
#pragma once

#include "dsp/qs_fastmath.h"
#include "dsp/qs_smoother.h"

struct qs_svf_control {
    qs_smoother_control smoother;  // shared by the three smoothed values
    float cutoff_smoothed;
    float q_smoothed;
    float prewarp_smoothed;
    float pi_over_fs;
    float prewarp_limit;   // 0.499 * fs
    float tan_warp;        // tan(pi f / fs), f the limited prewarp frequency
    float tan_per_hz;      // tan_warp / f
    float g;               // integrator gain: tan_per_hz * cutoff_smoothed
    float damping;         // 1 / q_smoothed
    float g_plus_damping;  // damping + g
    float hp_gain;         // 1 / (1 + g (g + damping))
    float cutoff;          // target, Hz
    float q;               // target
    float prewarp_follow;  // 0..1, how far the prewarp frequency follows the cutoff
    float prewarp_hz;      // prewarp frequency where it does not follow
};

struct qs_svf_memory {
    float hp_prev;
    float lp_prev;
    float bp_prev;
    float cutoff_prev;  // cutoff_smoothed when the previous sample was filtered
};

struct qs_svf_outputs {
    float lp;
    float bp;
    float hp;
};

void qs_svf_init(qs_svf_control* c);
void qs_svf_set_sample_rate(qs_svf_control* c, float sample_rate);
void qs_svf_reset(qs_svf_control* c, qs_svf_memory* m);

inline void qs_svf_set_cutoff(qs_svf_control* c, float value) {
    c->cutoff = value;
}

inline void qs_svf_set_q(qs_svf_control* c, float value) {
    c->q = value;
}

inline float qs_svf_prewarp_target(const qs_svf_control* c) {
    return (c->cutoff - c->prewarp_hz) * c->prewarp_follow + c->prewarp_hz;
}

// Recomputes only what moved; returns at once (writing nothing) when the
// smoothed values rest on their targets and force is false.
inline void qs_svf_do_update_coeffs(qs_svf_control* c, bool force) {
    const float p = qs_svf_prewarp_target(c);
    bool cutoff_changed = true;
    bool prewarp_changed = true;
    bool q_changed = true;
    if (!force) {
        // != is also true when either side is NaN.
        cutoff_changed = c->cutoff != c->cutoff_smoothed;
        prewarp_changed = p != c->prewarp_smoothed;
        q_changed = c->q != c->q_smoothed;
        if (!cutoff_changed && !prewarp_changed && !q_changed) return;
    }
    if (cutoff_changed) {
        c->cutoff_smoothed = qs_smoother_step_rel(&c->smoother, c->cutoff_smoothed, c->cutoff);
    }
    if (prewarp_changed) {
        c->prewarp_smoothed = qs_smoother_step_rel(&c->smoother, c->prewarp_smoothed, p);
        const float f = qs_fastmath_min(c->prewarp_smoothed, c->prewarp_limit);
        c->tan_warp = qs_fastmath_tan(c->pi_over_fs * f);
        c->tan_per_hz = qs_fastmath_reciprocal(f) * c->tan_warp;
        c->g = c->tan_per_hz * c->cutoff_smoothed;
    } else if (cutoff_changed) {
        c->g = c->tan_per_hz * c->cutoff_smoothed;
    }
    if (q_changed) {
        c->q_smoothed = qs_smoother_step_abs(&c->smoother, c->q_smoothed, c->q);
        c->damping = qs_fastmath_reciprocal(c->q_smoothed);
    }
    c->g_plus_damping = c->damping + c->g;
    c->hp_gain = qs_fastmath_reciprocal(c->g_plus_damping * c->g + 1.0f);
}

// One filter step after the update of the same sample. x is read before
// anything is written, so callers may filter in place.
//
// The integrators are trapezoidal: each sample's input to an integrator
// enters it in two halves, one at its own sample (g * hp, g * bp) and one at
// the next (the half-step, lp_half and bp_half). The half-step finishes the
// previous sample, so it takes that sample's gain, g_prev, from the cutoff it
// was filtered with: every input sample is weighted by its own sample's gain,
// and a gliding cutoff does not reweigh the previous sample's input after the
// fact. g_prev scales the previous cutoff by the current tan_per_hz, as the
// memory keeps only the cutoff (tan_per_hz, near pi / fs for cutoffs well
// below Nyquist, changes little from one sample to the next). At rest g_prev
// equals g. The block paths (qs_allpass2.cpp) form g_prev the same way.
inline qs_svf_outputs qs_svf_tick(const qs_svf_control* c, qs_svf_memory* m, float x) {
    const float g_prev = c->tan_per_hz * m->cutoff_prev;
    const float lp_half = m->lp_prev + g_prev * m->bp_prev;
    const float bp_half = m->bp_prev + g_prev * m->hp_prev;
    const float hp = ((x - c->g_plus_damping * bp_half) - lp_half) * c->hp_gain;
    const float bp = bp_half + c->g * hp;
    const float lp = lp_half + c->g * bp;
    m->hp_prev = hp;
    m->lp_prev = lp;
    m->bp_prev = bp;
    m->cutoff_prev = c->cutoff_smoothed;
    return qs_svf_outputs{lp, bp, hp};
}
