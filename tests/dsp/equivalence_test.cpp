// The block processing of the engine against the straightforward per-sample
// loop, over seeded random schedules: the same output bits and the same
// control and memory records after every block. Each test runs with the glide
// on SSE2 and on AVX2 (where the processor has it), so the two widths are also
// held to each other.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/dsp_calls.h"
#include "dsp/dsp_test_util.h"
#include "dsp/variant_guard.h"
#include "dsp/schedule.h"

namespace {

class Equivalence : public DspWidthTest {};

void runSchedule(qs_allpass2_lanes lanes, uint32_t seed, float sampleRate, int blocks) {
    TestRng rng(seed);
    Engine fast;
    startEngine(&fast, sampleRate, 20.0f * std::pow(1000.0f, rng.unit()), 0.5f + 9.5f * rng.unit());
    Engine ref = fast;
    std::vector<float> x, yFast, yRef;
    for (int b = 0; b < blocks; ++b) {
        const ScheduleStep s = nextScheduleStep(rng);
        applyScheduleStep(&fast, s);
        applyScheduleStep(&ref, s);
        const size_t n = static_cast<size_t>(s.blockLength);
        x = randomSignal(rng.next(), n);
        yFast.assign(n + 1, 7.0f);
        yRef.assign(n + 1, 7.0f);
        const bool inPlace = rng.below(2) == 0;
        if (inPlace) {
            yFast.assign(x.begin(), x.end());
            yFast.push_back(7.0f);
            processOn(lanes, &fast, yFast.data(), yFast.data(), s.blockLength);
        } else {
            processOn(lanes, &fast, x.data(), yFast.data(), s.blockLength);
        }
        call_allpass2_process_per_sample(&ref.allpassControl, &ref.allpassMemory, x.data(), yRef.data(),
                                         s.blockLength);
        for (size_t i = 0; i <= n; ++i) {
            ASSERT_EQ(bitsOf(yFast[i]), bitsOf(yRef[i]))
                << "seed " << seed << " block " << b << " length " << n << " sample " << i;
        }
        ASSERT_TRUE(std::memcmp(&fast.allpassControl, &ref.allpassControl, sizeof fast.allpassControl) == 0)
            << "control record, seed " << seed << " block " << b;
        ASSERT_TRUE(std::memcmp(&fast.allpassMemory, &ref.allpassMemory, sizeof fast.allpassMemory) == 0)
            << "memory record, seed " << seed << " block " << b;
    }
}

TEST_P(Equivalence, RandomSchedulesMatchThePerSampleLoop) {
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 8000.0f, 22050.0f, 192000.0f};
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        runSchedule(GetParam(), seed, rates[seed % 6], 150);
    }
}

// Targets that sit on, next to or far from the smoothed values, changed every
// few samples, so that the three settings snap at every offset within a block.
TEST_P(Equivalence, SnapsAtEveryOffset) {
    Engine fast;
    startEngine(&fast, 48000.0f);
    Engine ref = fast;
    TestRng rng(99);
    std::vector<float> x = randomSignal(100, 4096), yFast(4096), yRef(4096);
    for (int b = 0; b < 3000; ++b) {
        const qs_svf_control& c = fast.allpassControl.svf_control;
        float cutoff = c.cutoff_smoothed * (1.0f + 0.004f * rng.signedUnit());
        float q = c.q_smoothed + 0.01f * rng.signedUnit();
        if (rng.below(3) == 0) cutoff = c.cutoff;
        if (rng.below(3) == 0) q = c.q;
        if (rng.below(5) == 0) cutoff = 20.1234f;
        engineSetParameter(&fast, engineParamCutoff, cutoff);
        engineSetParameter(&ref, engineParamCutoff, cutoff);
        engineSetParameter(&fast, engineParamQ, q);
        engineSetParameter(&ref, engineParamQ, q);
        const int32_t n = static_cast<int32_t>(1 + rng.below(rng.below(2) ? 12 : 300));
        processOn(GetParam(), &fast, x.data(), yFast.data(), n);
        call_allpass2_process_per_sample(&ref.allpassControl, &ref.allpassMemory, x.data(), yRef.data(), n);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(bitsOf(yFast[i]), bitsOf(yRef[i])) << "block " << b << " sample " << i;
        ASSERT_TRUE(sameBytes(fast, ref)) << "block " << b;
    }
}

// Targets outside the parameter ranges, which the engine passes on unchecked:
// negative, zero, tiny and huge values, infinities, and then ordinary targets
// again. Where the per-sample loop gives NaN the block processing must too;
// everywhere else the same bits.
TEST_P(Equivalence, UnusualTargetsMatchThePerSampleLoop) {
    const float inf = std::numeric_limits<float>::infinity();
    const float cutoffs[] = {-500.0f, 0.0f, -0.0f, 1e-30f, 3.0f, 30000.0f, 1e30f, inf, 1000.0f};
    const float qs[] = {-2.0f, 0.0f, 1e-3f, 0.5f, 1e6f, inf};
    std::vector<float> x = randomSignal(8, 600), yFast(600), yRef(600);
    for (float cutoff : cutoffs) {
        for (float q : qs) {
            Engine fast;
            startEngine(&fast, 48000.0f);
            Engine ref = fast;
            for (Engine* e : {&fast, &ref}) {
                engineSetParameter(e, engineParamCutoff, cutoff);
                engineSetParameter(e, engineParamQ, q);
            }
            // The last blocks glide back to ordinary targets from whatever the
            // unusual ones left in the smoothed values, NaN and infinity included.
            for (int32_t n : {1, 37, 300, 262, 0, 5, 300}) {
                if (n == 0) {
                    for (Engine* e : {&fast, &ref}) {
                        engineSetParameter(e, engineParamCutoff, 1000.0f);
                        engineSetParameter(e, engineParamQ, 0.5f);
                    }
                }
                processOn(GetParam(), &fast, x.data(), yFast.data(), n);
                call_allpass2_process_per_sample(&ref.allpassControl, &ref.allpassMemory, x.data(), yRef.data(), n);
                for (int32_t i = 0; i < n; ++i) {
                    if (std::isnan(yRef[i])) {
                        ASSERT_TRUE(std::isnan(yFast[i])) << "cutoff " << cutoff << " Q " << q << " sample " << i;
                    } else {
                        ASSERT_EQ(bitsOf(yFast[i]), bitsOf(yRef[i])) << "cutoff " << cutoff << " Q " << q << " sample " << i;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, Equivalence, dspWidths(), dspWidthName);

}  // namespace
