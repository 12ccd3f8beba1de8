// The state-variable filter: its coefficients after reset, the first tick,
// the update that writes nothing at rest, glide lengths and the prewarp target.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/dsp_calls.h"
#include "dsp/dsp_test_util.h"
#include "dsp/variant_guard.h"

namespace {

// Checks the filter at the level of its control and memory records. Setters move targets,
// call_svf_update advances the smoothed values and the coefficients by one sample, and
// call_svf_tick filters one sample with those coefficients and stores its outputs in the memory. A
// glide can therefore be counted with updates alone, and a reset filter is at rest until a target
// moves.
class Svf : public DspVariantTest {};

// The constructor sets targets and rate before the reset, since the reset computes the smoothed
// values and coefficients from them. A Filter is thus at rest on the given cutoff and Q.
struct Filter {
    qs_svf_control c{};
    qs_svf_memory m{};
    explicit Filter(float sampleRate, float cutoff = 1000.0f, float q = 0.5f) {
        qs_svf_init(&c);
        qs_svf_set_cutoff(&c, cutoff);
        qs_svf_set_q(&c, q);
        qs_svf_set_sample_rate(&c, sampleRate);
        qs_svf_reset(&c, &m);
    }
};

// Comparing bytes catches a change in any field, even from +0 to -0.
bool sameControl(const qs_svf_control& a, const qs_svf_control& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The values hang together: damping is the approximate reciprocal of Q = 0.5, about 2, and hp_gain
// is about 1 / (1 + 0.06533 * 2.06531) = 0.8811, from g and g_plus_damping.
TEST_F(Svf, CoefficientsAfterResetAt48k) {
    const Filter f(48000.0f);
    const struct {
        const char* name;
        float value;
        uint32_t expected;
    } fields[] = {
        {"pi_over_fs", f.c.pi_over_fs, 0x3889421Fu},
        {"prewarp_limit", f.c.prewarp_limit, 0x46BB2000u},
        {"tan_warp", f.c.tan_warp, 0x3D85CCECu},
        {"tan_per_hz", f.c.tan_per_hz, 0x38890298u},
        {"g", f.c.g, 0x3D85CC88u},
        {"damping", f.c.damping, 0x3FFFFF35u},
        {"g_plus_damping", f.c.g_plus_damping, 0x40042DFFu},
        {"hp_gain", f.c.hp_gain, 0x3F61908Cu},
        {"cutoff_smoothed", f.c.cutoff_smoothed, bitsOf(1000.0f)},
        {"prewarp_smoothed", f.c.prewarp_smoothed, bitsOf(1000.0f)},
        {"q_smoothed", f.c.q_smoothed, bitsOf(0.5f)},
        {"hp_prev", f.m.hp_prev, 0u},
        {"lp_prev", f.m.lp_prev, 0u},
        {"bp_prev", f.m.bp_prev, 0u},
        {"cutoff_prev", f.m.cutoff_prev, bitsOf(1000.0f)},
    };
    for (const auto& field : fields) EXPECT_EQ(bitsOf(field.value), field.expected) << field.name;
}

TEST_F(Svf, FirstTickOfUnitInput) {
    Filter f(48000.0f);
    call_svf_update(&f.c, false);
    // With zero memory the outputs form a chain: hp is hp_gain * 1, bp is g * hp = 0.06533 *
    // 0.8811 = 0.05757, and lp is g * bp = 0.00376.
    const qs_svf_outputs o = call_svf_tick(&f.c, &f.m, 1.0f);
    EXPECT_EQ(bitsOf(o.hp), 0x3F61908Cu);
    EXPECT_EQ(bitsOf(o.bp), 0x3D6BC8A0u);
    EXPECT_EQ(bitsOf(o.lp), 0x3B767739u);
    EXPECT_EQ(bitsOf(f.m.hp_prev), 0x3F61908Cu);
    EXPECT_EQ(bitsOf(f.m.bp_prev), 0x3D6BC8A0u);
    EXPECT_EQ(bitsOf(f.m.lp_prev), 0x3B767739u);
}

TEST_F(Svf, UpdateAtRestWritesNothing) {
    Filter f(48000.0f);
    const qs_svf_control before = f.c;
    call_svf_update(&f.c, false);
    EXPECT_TRUE(sameControl(before, f.c));
}

// Updates until the watched value equals the target; it must not before.
template <typename Watch>
int updatesUntil(qs_svf_control* c, Watch watched, float target) {
    // Counts from 1, so the result is the number of updates made; -1 matches no expected count.
    for (int n = 1; n <= 100000; ++n) {
        call_svf_update(c, false);
        if (watched(*c) == target) return n;
    }
    return -1;
}

TEST_F(Svf, CutoffGlideTo2000At48k) {
    Filter f(48000.0f);
    qs_svf_set_cutoff(&f.c, 2000.0f);
    // The relative snap distance is 0.001 * 2000 = 2, and 1000 * pole^n first falls to 2 at n =
    // 1492.
    EXPECT_EQ(updatesUntil(&f.c, [](const qs_svf_control& c) { return c.cutoff_smoothed; }, 2000.0f), 1492);
    EXPECT_EQ(bitsOf(f.c.prewarp_smoothed), bitsOf(2000.0f));
    EXPECT_EQ(bitsOf(f.c.g), 0x3E061311u);
    // Both snapped on the same sample: from here on the update writes nothing.
    const qs_svf_control snapped = f.c;
    call_svf_update(&f.c, false);
    EXPECT_TRUE(sameControl(snapped, f.c));
}

TEST_F(Svf, PrewarpSnapsWithTheCutoff) {
    Filter f(48000.0f);
    qs_svf_set_cutoff(&f.c, 2000.0f);
    // The previous test shows only that the prewarp value has arrived by update 1492; watching it
    // directly shows that it does not arrive earlier.
    EXPECT_EQ(updatesUntil(&f.c, [](const qs_svf_control& c) { return c.prewarp_smoothed; }, 2000.0f), 1492);
}

TEST_F(Svf, QGlideTo10At48k) {
    Filter f(48000.0f);
    qs_svf_set_q(&f.c, 10.0f);
    // The same count as the absolute rule from 0.5 to 10 in the smoother tests: Q snaps at a fixed
    // distance of 0.001.
    EXPECT_EQ(updatesUntil(&f.c, [](const qs_svf_control& c) { return c.q_smoothed; }, 10.0f), 2199);
    EXPECT_EQ(bitsOf(f.c.damping), 0x3DCCCCCAu);
    const qs_svf_control snapped = f.c;
    call_svf_update(&f.c, false);
    EXPECT_TRUE(sameControl(snapped, f.c));
}

TEST_F(Svf, PrewarpTarget) {
    Filter f(48000.0f);
    qs_svf_set_cutoff(&f.c, 20.1234f);
    EXPECT_EQ(bitsOf(call_svf_prewarp_target(&f.c)), 0x41A0FCC0u);  // 20.123413
    // A fractional cutoff comes back a few float steps away, so the prewarp target must not be
    // assumed equal to the cutoff; whole numbers return bit for bit.
    EXPECT_NE(bitsOf(call_svf_prewarp_target(&f.c)), bitsOf(20.1234f));
    for (float whole : {20.0f, 1500.0f, 20000.0f}) {
        qs_svf_set_cutoff(&f.c, whole);
        EXPECT_EQ(bitsOf(call_svf_prewarp_target(&f.c)), bitsOf(whole)) << whole;
    }
}

// Only the prewarp frequency is limited: at 8000 Hz a cutoff of 20000 takes the
// tangent at 3992 Hz and scales g by the cutoff.
TEST_F(Svf, CutoffAboveTheLimitAt8k) {
    const Filter f(8000.0f, 20000.0f);
    EXPECT_EQ(bitsOf(f.c.prewarp_limit), bitsOf(3992.0f));
    EXPECT_EQ(bitsOf(f.c.tan_warp), 0x439F2CA1u);
    // The tangent at 3992 Hz is about 318.35, so g is 318.35 / 3992 * 20000, about 1594.9.
    EXPECT_EQ(bitsOf(f.c.g), 0x44C75D48u);
}

}  // namespace
