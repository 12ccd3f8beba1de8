// The allpass: its impulse response to the bit, unit energy and unit gain at
// the cutoff, DC passing, silence staying silent, and the bound at a cutoff far
// above the prewarp limit.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/dsp_calls.h"
#include "dsp/dsp_test_util.h"
#include "dsp/variant_guard.h"

namespace {

class Allpass2 : public DspVariantTest {};

std::vector<float> impulseResponse(float sampleRate, float cutoff, float q, size_t n) {
    Engine e;
    startEngine(&e, sampleRate, cutoff, q);
    std::vector<float> x(n, 0.0f), y(n);
    x[0] = 1.0f;
    processBlock(&e, x.data(), y.data(), static_cast<int32_t>(n));
    return y;
}

TEST_F(Allpass2, ImpulseResponseAt48k) {
    const std::vector<float> h = impulseResponse(48000.0f, 1000.0f, 0.5f, 6);
    const uint32_t expected[6] = {0x3F450E06u, 0xBECEDCD2u, 0xBE9A58A1u, 0xBE5F3347u, 0xBE1A0916u, 0xBDC4F54Cu};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bitsOf(h[i]), expected[i]) << "sample " << i;
}

TEST_F(Allpass2, TickIsTwiceLowPlusHighLessInput) {
    qs_allpass2_control c{};
    qs_allpass2_memory m{};
    qs_allpass2_init(&c);
    qs_allpass2_set_sample_rate(&c, 48000.0f);
    qs_allpass2_reset(&c, &m);
    qs_svf_memory before = m.svf_memory;
    const qs_svf_outputs o = call_svf_tick(&c.svf_control, &before, 0.75f);
    const float s = o.hp + o.lp;
    EXPECT_EQ(bitsOf(call_allpass2_tick(&c, &m, 0.75f)), bitsOf((s + s) - 0.75f));
}

// Unit energy of the impulse response over one second, and unit gain at the
// cutoff, from the response's spectrum at that frequency. The phase there is
// near a half turn; the approximate tangent moves the true turning point by a
// fraction of a percent, which at Q 10 shifts the phase by about 0.13 rad.
TEST_F(Allpass2, UnitEnergyAndUnitGainAtTheCutoff) {
    const float fs = 48000.0f;
    const float cutoff = 1000.0f;
    for (float q : {0.5f, 2.0f, 10.0f}) {
        const std::vector<float> h = impulseResponse(fs, cutoff, q, 48000);
        double energy = 0.0;
        std::complex<double> response = 0.0;
        for (size_t n = 0; n < h.size(); ++n) {
            energy += static_cast<double>(h[n]) * h[n];
            response += static_cast<double>(h[n]) * std::polar(1.0, -2.0 * M_PI * cutoff * n / fs);
        }
        EXPECT_NEAR(energy, 1.0, 1e-4) << "Q " << q;
        EXPECT_NEAR(std::abs(response), 1.0, 1e-4) << "Q " << q;
        EXPECT_NEAR(std::fabs(std::arg(response)), M_PI, 0.2) << "Q " << q;
    }
}

TEST_F(Allpass2, DcPasses) {
    for (float q : {0.5f, 10.0f}) {
        Engine e;
        startEngine(&e, 48000.0f, 1000.0f, q);
        std::vector<float> x(48000, 1.0f), y(x.size());
        processBlock(&e, x.data(), y.data(), static_cast<int32_t>(x.size()));
        EXPECT_NEAR(y.back(), 1.0f, 1e-5f) << "Q " << q;
    }
}

// Silence in, silence out, also while the settings glide.
TEST_F(Allpass2, SilenceStaysExactlyZero) {
    Engine e;
    startEngine(&e, 48000.0f);
    std::vector<float> x(4096, 0.0f), y(x.size(), 1.0f);
    engineSetParameter(&e, engineParamCutoff, 20000.0f);
    engineSetParameter(&e, engineParamQ, 10.0f);
    processBlock(&e, x.data(), y.data(), static_cast<int32_t>(x.size()));
    for (float s : y) ASSERT_EQ(bitsOf(s), 0u);
    EXPECT_EQ(bitsOf(e.allpassMemory.svf_memory.hp_prev), 0u);
    EXPECT_EQ(bitsOf(e.allpassMemory.svf_memory.bp_prev), 0u);
    EXPECT_EQ(bitsOf(e.allpassMemory.svf_memory.lp_prev), 0u);
}

// At 8000 Hz a cutoff of 20000 is far above the prewarp limit; the output of
// random input within +-1 still stays below 1.2.
TEST_F(Allpass2, BoundedFarAboveThePrewarpLimit) {
    for (float q : {0.5f, 10.0f}) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            Engine e;
            startEngine(&e, 8000.0f, 20000.0f, q);
            const std::vector<float> x = randomSignal(seed, 80000);
            std::vector<float> y(x.size());
            processBlock(&e, x.data(), y.data(), static_cast<int32_t>(x.size()));
            float peak = 0.0f;
            for (float s : y) peak = std::max(peak, std::fabs(s));
            EXPECT_LT(peak, 1.2f) << "Q " << q << " seed " << seed;
            EXPECT_GT(peak, 0.5f) << "Q " << q << " seed " << seed;
        }
    }
}

}  // namespace
