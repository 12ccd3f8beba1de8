#include "dsp/qs_allpass2.h"

#include <cmath>

#include "dsp/qs_fastmath_x4.h"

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
// - While gliding, the block is cut into chunks. For each chunk a first pass
//   steps the three smoothed values (a short serial recurrence), a second pass
//   forms the coefficients of every sample of the chunk four lanes at a time,
//   and a third pass runs the tick over the chunk from those coefficients. As
//   soon as all three values have snapped, the rest of the block is at rest.
// - Targets for which stepping a resting value could change its bits (zero,
//   infinite or NaN) and a non-finite pole take the per-sample loop.
namespace {

constexpr int32_t chunk_length = 128;
constexpr int32_t padded_length = chunk_length + 4;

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

// Filters the glide from its start: at most chunk_length samples, fewer when
// the three smoothed values have all snapped before. Returns the number of
// samples filtered. At least one smoothed value differs from its target.
int32_t process_glide_chunk(qs_svf_control* c, qs_svf_memory* m, const float* x, float* y, int32_t n) {
    // Per sample i of the chunk, after its update: cutoff[i + 1] (cutoff[0] is
    // the memory's cutoff_prev), prewarp[i], q[i], and the coefficients.
    alignas(16) float cutoff[padded_length + 1];
    alignas(16) float prewarp[padded_length];
    alignas(16) float q[padded_length];
    alignas(16) float tan_warp[padded_length];
    alignas(16) float tan_per_hz[padded_length];
    alignas(16) float damping[padded_length];
    alignas(16) float g[padded_length];
    alignas(16) float g_prev[padded_length];
    alignas(16) float g_plus_damping[padded_length];
    alignas(16) float hp_gain[padded_length];

    const float cutoff_target = c->cutoff;
    const float prewarp_target = qs_svf_prewarp_target(c);
    const float q_target = c->q;
    const float pole = c->smoother.pole;
    const float snap_sq = c->smoother.snap_threshold_sq;
    // The relative rule's bound (x * snap_sq) * x is fixed by the target.
    const float cutoff_bound = (cutoff_target * snap_sq) * cutoff_target;
    const float prewarp_bound = (prewarp_target * snap_sq) * prewarp_target;
    const float q_bound = snap_sq;

    // Pass 1: the smoothed values. A value resting on its (finite, nonzero)
    // target steps onto the target again with the same bits, so all three are
    // stepped every sample; only a snap, at most once per value, leaves the
    // straight path. *_moving mirrors the update's "changed" test, and *_count
    // is the number of samples of the chunk on which it held.
    bool cutoff_moving = cutoff_target != c->cutoff_smoothed;
    bool prewarp_moving = prewarp_target != c->prewarp_smoothed;
    bool q_moving = q_target != c->q_smoothed;
    int32_t cutoff_count = 0;
    int32_t prewarp_count = 0;
    int32_t q_count = 0;
    float cv = c->cutoff_smoothed;
    float pv = c->prewarp_smoothed;
    float qv = c->q_smoothed;
    cutoff[0] = m->cutoff_prev;
    const int32_t limit = n < chunk_length ? n : chunk_length;
    int32_t len = 0;
    while (len < limit) {
        const float yc = (cv - cutoff_target) * pole + cutoff_target;
        const float yp = (pv - prewarp_target) * pole + prewarp_target;
        const float yq = (qv - q_target) * pole + q_target;
        const float dc = yc - cutoff_target;
        const float dp = yp - prewarp_target;
        const float dq = yq - q_target;
        const bool cutoff_snaps = cutoff_moving & (dc * dc <= cutoff_bound);
        const bool prewarp_snaps = prewarp_moving & (dp * dp <= prewarp_bound);
        const bool q_snaps = q_moving & (dq * dq <= q_bound);
        cv = yc;
        pv = yp;
        qv = yq;
        if (cutoff_snaps | prewarp_snaps | q_snaps) {
            if (cutoff_snaps) {
                cv = cutoff_target;
                cutoff_moving = false;
                cutoff_count = len + 1;
            }
            if (prewarp_snaps) {
                pv = prewarp_target;
                prewarp_moving = false;
                prewarp_count = len + 1;
            }
            if (q_snaps) {
                qv = q_target;
                q_moving = false;
                q_count = len + 1;
            }
        }
        cutoff[len + 1] = cv;
        prewarp[len] = pv;
        q[len] = qv;
        ++len;
        if (!(cutoff_moving | prewarp_moving | q_moving)) break;
    }
    if (cutoff_moving) cutoff_count = len;
    if (prewarp_moving) prewarp_count = len;
    if (q_moving) q_count = len;
    // Lanes past the end of the chunk compute on copies of its last values.
    const int32_t lanes = (len + 3) & ~3;
    for (int32_t i = len; i < lanes; ++i) {
        cutoff[i + 1] = cutoff[len];
        prewarp[i] = prewarp[len - 1];
        q[i] = q[len - 1];
    }

    // Pass 2: the coefficients, four samples at a time. Each is formed where
    // the update would form it and otherwise keeps its value from before.
    if (prewarp_count > 0) {
        const qs_f4 pi_over_fs = qs_f4_set(c->pi_over_fs);
        const qs_f4 prewarp_limit = qs_f4_set(c->prewarp_limit);
        for (int32_t i = 0; i < prewarp_count; i += 4) {
            const qs_f4 f = qs_f4_min(qs_f4_load(prewarp + i), prewarp_limit);
            const qs_f4 tw = qs_fastmath_x4_tan(qs_f4_mul(pi_over_fs, f));
            qs_f4_store(tan_warp + i, tw);
            qs_f4_store(tan_per_hz + i, qs_f4_mul(qs_fastmath_x4_reciprocal(f), tw));
        }
    }
    const float tan_per_hz_kept = prewarp_count > 0 ? tan_per_hz[prewarp_count - 1] : c->tan_per_hz;
    for (int32_t i = prewarp_count; i < lanes; ++i) tan_per_hz[i] = tan_per_hz_kept;
    if (q_count > 0) {
        for (int32_t i = 0; i < q_count; i += 4) {
            qs_f4_store(damping + i, qs_fastmath_x4_reciprocal(qs_f4_load(q + i)));
        }
    }
    const float damping_kept = q_count > 0 ? damping[q_count - 1] : c->damping;
    for (int32_t i = q_count; i < lanes; ++i) damping[i] = damping_kept;
    const int32_t g_count = cutoff_count > prewarp_count ? cutoff_count : prewarp_count;
    for (int32_t i = 0; i < g_count; i += 4) {
        qs_f4_store(g + i, qs_f4_mul(qs_f4_load(tan_per_hz + i), qs_f4_load(cutoff + i + 1)));
    }
    const float g_kept = g_count > 0 ? g[g_count - 1] : c->g;
    for (int32_t i = g_count; i < lanes; ++i) g[i] = g_kept;
    const qs_f4 one = qs_f4_set(1.0f);
    for (int32_t i = 0; i < lanes; i += 4) {
        const qs_f4 gi = qs_f4_load(g + i);
        const qs_f4 gpd = qs_f4_add(qs_f4_load(damping + i), gi);
        qs_f4_store(g_plus_damping + i, gpd);
        qs_f4_store(hp_gain + i, qs_fastmath_x4_reciprocal(qs_f4_add(qs_f4_mul(gpd, gi), one)));
        qs_f4_store(g_prev + i, qs_f4_mul(qs_f4_load(tan_per_hz + i), qs_f4_load(cutoff + i)));
    }

    // Pass 3: the tick.
    float hp = m->hp_prev;
    float lp = m->lp_prev;
    float bp = m->bp_prev;
    for (int32_t i = 0; i < len; ++i) {
        const float xi = x[i];
        const float gp = g_prev[i];
        const float gi = g[i];
        const float lp_half = lp + gp * bp;
        const float bp_half = bp + gp * hp;
        hp = ((xi - g_plus_damping[i] * bp_half) - lp_half) * hp_gain[i];
        bp = bp_half + gi * hp;
        lp = lp_half + gi * bp;
        const float s = hp + lp;
        y[i] = (s + s) - xi;
    }
    m->hp_prev = hp;
    m->lp_prev = lp;
    m->bp_prev = bp;
    m->cutoff_prev = cutoff[len];

    const int32_t last = len - 1;
    c->cutoff_smoothed = cutoff[len];
    c->prewarp_smoothed = prewarp[last];
    c->q_smoothed = q[last];
    if (prewarp_count > 0) c->tan_warp = tan_warp[prewarp_count - 1];
    c->tan_per_hz = tan_per_hz[last];
    c->g = g[last];
    c->damping = damping[last];
    c->g_plus_damping = g_plus_damping[last];
    c->hp_gain = hp_gain[last];
    return len;
}

}  // namespace

void qs_allpass2_process(qs_allpass2_control* c, qs_allpass2_memory* m, const float* x, float* y, int32_t n) {
    qs_svf_control* svf = &c->svf_control;
    qs_svf_memory* mem = &m->svf_memory;
    int32_t done = 0;
    while (done < n) {
        const float p = qs_svf_prewarp_target(svf);
        const bool resting = !(svf->cutoff != svf->cutoff_smoothed) && !(p != svf->prewarp_smoothed) &&
                             !(svf->q != svf->q_smoothed);
        if (resting) {
            process_at_rest(svf, mem, x + done, y + done, n - done);
            return;
        }
        if (!is_steppable_target(svf->cutoff) || !is_steppable_target(p) || !is_steppable_target(svf->q) ||
            !std::isfinite(svf->smoother.pole)) {
            process_per_sample(c, m, x + done, y + done, n - done);
            return;
        }
        done += process_glide_chunk(svf, mem, x + done, y + done, n - done);
    }
}
