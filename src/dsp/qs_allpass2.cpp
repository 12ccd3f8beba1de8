#include "dsp/qs_allpass2.h"

#include <cmath>

#include "dsp/qs_allpass2_lanes.h"
#include "dsp/qs_lanes_neon.h"
#include "dsp/qs_lanes_sse2.h"

void qs_allpass2_init(qs_allpass2_control* c) {
    qs_svf_init(&c->svf_control);
}

void qs_allpass2_set_sample_rate(qs_allpass2_control* c, float sample_rate) {
    qs_svf_set_sample_rate(&c->svf_control, sample_rate);
}

void qs_allpass2_reset(qs_allpass2_control* c, qs_allpass2_memory* m) {
    qs_svf_reset(&c->svf_control, &m->svf_memory);
}

// Filtering a block. The result is, bit for bit, that of running
// qs_svf_do_update_coeffs (force false) and qs_allpass2_tick for each sample in
// turn; the work is arranged differently, using two facts: the targets change
// only between blocks, so a block that starts with the smoothed values resting
// on their targets rests to its end, and while they glide their trajectories
// depend only on values known at the start of the block.
//
// - At rest the update writes nothing, so the block is the bare tick with
//   fixed coefficients, kept in registers.
// - While gliding, the tick runs one group of samples behind the forming of
//   the smoothed values and coefficients, which is done a vector at a time
//   (qs_allpass2_glide.inc): four lanes of SSE2, or eight of AVX2 where the
//   processor has it, on x86-64; four lanes of NEON on AArch64. As soon as
//   all three values have snapped, the rest of the block is at rest.
// - Targets for which stepping a resting value could change its bits (zero,
//   infinite or NaN) and a non-finite pole take the per-sample loop, and so
//   does every glide on processors other than x86-64 and AArch64, which have
//   no lanes here.
namespace {

// The straightforward loop: per sample one coefficient update and one tick.
void process_per_sample(qs_allpass2_control* c, qs_allpass2_memory* m, const float* x, float* y, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        qs_svf_do_update_coeffs(&c->svf_control, false);
        y[i] = qs_allpass2_tick(c, m, x[i]);
    }
}

// The tick with the coefficients the record holds; they stay fixed over the
// run. The first sample's g_prev uses the memory's cutoff_prev, the others the
// smoothed cutoff that every tick of the run stores there.
void process_at_rest(const qs_svf_control* c, qs_svf_memory* m, const float* x, float* y, int32_t n) {
    const float tan_per_hz = c->tan_per_hz;
    const float g = c->g;
    const float g_plus_damping = c->g_plus_damping;
    const float hp_gain = c->hp_gain;
    const float g_prev_rest = tan_per_hz * c->cutoff_smoothed;
    float g_prev = tan_per_hz * m->cutoff_prev;
    float hp = m->hp_prev;
    float lp = m->lp_prev;
    float bp = m->bp_prev;
    for (int32_t i = 0; i < n; ++i) {
        const float xi = x[i];
        const float lp_half = lp + g_prev * bp;
        const float bp_half = bp + g_prev * hp;
        hp = ((xi - g_plus_damping * bp_half) - lp_half) * hp_gain;
        bp = bp_half + g * hp;
        lp = lp_half + g * bp;
        const float s = hp + lp;
        y[i] = (s + s) - xi;
        g_prev = g_prev_rest;
    }
    m->hp_prev = hp;
    m->lp_prev = lp;
    m->bp_prev = bp;
    m->cutoff_prev = c->cutoff_smoothed;
}

bool is_steppable_target(float t) {
    return std::isfinite(t) && t != 0.0f;
}

}  // namespace

#if defined(QS_LANES_SSE2)
// The glide on SSE2, which every x86-64 processor has.
namespace qs_glide_sse2 {
namespace {

using namespace qs_lanes_sse2;

#define QS_LANES_TARGET
#include "dsp/qs_allpass2_glide.inc"
#undef QS_LANES_TARGET

}  // namespace
}  // namespace qs_glide_sse2
#endif

#if defined(QS_LANES_NEON)
// The glide on NEON, which every AArch64 processor has.
namespace qs_glide_neon {
namespace {

using namespace qs_lanes_neon;

#define QS_LANES_TARGET
#include "dsp/qs_allpass2_glide.inc"
#undef QS_LANES_TARGET

}  // namespace
}  // namespace qs_glide_neon
#endif

namespace {
// Chosen once, when the module is loaded.
const bool avx2_usable = qs_allpass2_avx2_usable();
}  // namespace

void qs_allpass2_process_on(qs_allpass2_control* c, qs_allpass2_memory* m, const float* x, float* y, int32_t n,
                            qs_allpass2_lanes lanes) {
    qs_svf_control* svf = &c->svf_control;
    qs_svf_memory* mem = &m->svf_memory;
    int32_t done = 0;
    while (done < n) {
        const float p = qs_svf_prewarp_target(svf);
        const int motion = (svf->cutoff != svf->cutoff_smoothed ? 4 : 0) | (p != svf->prewarp_smoothed ? 2 : 0) |
                           (svf->q != svf->q_smoothed ? 1 : 0);
        if (motion == 0) {
            process_at_rest(svf, mem, x + done, y + done, n - done);
            return;
        }
        const bool steppable = is_steppable_target(svf->cutoff) && is_steppable_target(p) &&
                               is_steppable_target(svf->q) && std::isfinite(svf->smoother.pole);
#if defined(QS_LANES_SSE2)
        if (steppable && lanes == qs_allpass2_lanes::avx2 && avx2_usable) {
            done += qs_allpass2_glide_avx2(motion, svf, mem, p, x + done, y + done, n - done);
            continue;
        }
        if (steppable) {
            done += qs_glide_sse2::glide(motion, svf, mem, p, x + done, y + done, n - done);
            continue;
        }
#elif defined(QS_LANES_NEON)
        (void)lanes;  // one width: NEON's four lanes
        if (steppable) {
            done += qs_glide_neon::glide(motion, svf, mem, p, x + done, y + done, n - done);
            continue;
        }
#else
        (void)steppable;
        (void)lanes;
#endif
        process_per_sample(c, m, x + done, y + done, n - done);
        return;
    }
}

void qs_allpass2_process(qs_allpass2_control* c, qs_allpass2_memory* m, const float* x, float* y, int32_t n) {
    qs_allpass2_process_on(c, m, x, y, n, avx2_usable ? qs_allpass2_lanes::avx2 : qs_allpass2_lanes_base);
}
