// The one-pole smoother: its coefficients, one step, and the exact number of
// steps after which each rule snaps onto the target.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/dsp_calls.h"
#include "dsp/dsp_test_util.h"
#include "dsp/variant_guard.h"

namespace {

// Drives the smoother one value at a time: a control record is initialised, given a sample rate
// that fixes its pole, and then only read by the step functions, while the caller holds the moving
// value. The relative rule scales its snap distance with the target and the absolute rule uses a
// fixed one.
class Smoother : public DspVariantTest {};

qs_smoother_control smootherAt(float sampleRate) {
    qs_smoother_control c{};
    qs_smoother_init(&c);
    qs_smoother_set_sample_rate(&c, sampleRate);
    return c;
}

TEST_F(Smoother, CoefficientsAt48k) {
    qs_smoother_control c{};
    qs_smoother_init(&c);
    EXPECT_EQ(bitsOf(c.cutoff_hz), 0x41FEA5D6u);
    EXPECT_EQ(bitsOf(c.snap_threshold), 0x3A83126Fu);
    qs_smoother_set_sample_rate(&c, 48000.0f);
    EXPECT_EQ(bitsOf(c.rate_over_2pi), 0x45EEBB7Fu);
    EXPECT_EQ(bitsOf(c.pole), 0x3F7EEF79u);
    EXPECT_EQ(bitsOf(c.snap_threshold_sq), 0x358637BEu);
    // Setting the rate derives the pole from cutoff_hz but leaves cutoff_hz itself alone.
    EXPECT_EQ(bitsOf(c.cutoff_hz), 0x41FEA5D6u);
}

TEST_F(Smoother, OneRelativeStep) {
    const qs_smoother_control c = smootherAt(48000.0f);
    EXPECT_EQ(bitsOf(call_smoother_step_rel(&c, 1000.0f, 20.0f)), 0x4478FB2Fu);
}

struct SnapCase {
    bool relative;
    float from;
    float to;
    int steps;
};

// Steps until the value equals the target; it must not equal it one step before.
int stepsToSnap(const qs_smoother_control& c, const SnapCase& s) {
    float v = s.from;
    for (int n = 1; n <= 100000; ++n) {
        v = s.relative ? call_smoother_step_rel(&c, v, s.to) : call_smoother_step_abs(&c, v, s.to);
        // Exact equality is a sound test here because a snap stores the target itself.
        if (v == s.to) return n;
    }
    return -1;
}

// The first count follows from 980 * pole^n <= 0.001 * 20, which gives n = 2592. The two absolute
// cases cover the same distance of 9.5, yet rounding sets them one step apart.
TEST_F(Smoother, SnapCountsAt48k) {
    const qs_smoother_control c = smootherAt(48000.0f);
    const SnapCase cases[] = {
        {true, 1000.0f, 20.0f, 2592},
        {true, 20.0f, 20000.0f, 1658},
        {false, 0.5f, 10.0f, 2199},
        {false, 10.0f, 0.5f, 2198},
    };
    for (const SnapCase& s : cases) {
        EXPECT_EQ(stepsToSnap(c, s), s.steps) << (s.relative ? "relative " : "absolute ") << s.from << " -> " << s.to;
    }
}

TEST_F(Smoother, AtTheTargetStaysThere) {
    const qs_smoother_control c = smootherAt(48000.0f);
    for (float x : {20.0f, 1000.0f, 20000.0f, 0.5f, 10.0f}) {
        EXPECT_EQ(bitsOf(call_smoother_step_rel(&c, x, x)), bitsOf(x));
        EXPECT_EQ(bitsOf(call_smoother_step_abs(&c, x, x)), bitsOf(x));
    }
}

TEST_F(Smoother, VeryHighCutoffMeansNoSmoothing) {
    qs_smoother_control c{};
    qs_smoother_init(&c);
    // Must come between the two calls: init writes cutoff_hz, and the pole is computed from it
    // when the rate is set. With a pole of zero a step lands on the target at once.
    c.cutoff_hz = 2e8f;
    qs_smoother_set_sample_rate(&c, 48000.0f);
    EXPECT_EQ(bitsOf(c.pole), 0u);
    EXPECT_EQ(call_smoother_step_rel(&c, 1000.0f, 20.0f), 20.0f);
    EXPECT_EQ(call_smoother_step_abs(&c, 0.5f, 10.0f), 10.0f);
}

TEST_F(Smoother, NaNTargetPoisonsTheValue) {
    const qs_smoother_control c = smootherAt(48000.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float v = call_smoother_step_rel(&c, 1000.0f, nan);
    EXPECT_TRUE(std::isnan(v));
    v = call_smoother_step_rel(&c, v, nan);
    EXPECT_TRUE(std::isnan(v));
    // Nearly twice the longest glide above, and still NaN: the snap test d * d <= bound is false
    // for NaN, so the value is never pulled onto the target.
    for (int i = 0; i < 5000; ++i) v = call_smoother_step_rel(&c, v, 1000.0f);
    EXPECT_TRUE(std::isnan(v));
    EXPECT_TRUE(std::isnan(call_smoother_step_abs(&c, 0.5f, nan)));
}

}  // namespace
