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

// Glides of the cutoff on which the smoothed value lands exactly on the snap
// bound: at one sample d * d equals the bound, and the value must snap there
// (the comparison is <=), not one sample later. For Q no such glide exists
// within 0.5..10: no float distance from a Q target squares to the bound.
struct BoundGlide {
    float rate;
    float from;  // the cutoff the engine rests on
    float to;    // the new target
    int32_t onBound;  // the glide's sample at which d * d equals the bound
};

// The first sample of the glide from `from` to `to` at which the smoother's
// unsnapped trajectory finds d * d <= bound, and whether it is equal there;
// -1 if none within the limit.
int32_t firstSnap(float from, float to, float pole, float bound, bool* onBound) {
    float y = from;
    for (int32_t i = 0; i < 100000; ++i) {
        y = (y - to) * pole + to;
        const float d = y - to;
        if (d * d <= bound) {
            *onBound = d * d == bound;
            return i;
        }
    }
    return -1;
}

// Whether some value near `to` lies at a distance d from it with d * d equal
// to the bound (about one target in a thousand has one).
bool boundIsReachable(float to, float bound) {
    const float r = std::sqrt(bound);
    for (float y : {to + r, to - r}) {
        for (int k = 0; k < 4; ++k) y = std::nextafter(y, -INFINITY);
        for (int k = 0; k < 9; ++k, y = std::nextafter(y, INFINITY)) {
            const float d = y - to;
            if (d * d == bound) return true;
        }
    }
    return false;
}

// A Cutoff jump at 48 kHz that lands on the bound, and a seeded search for
// four more at each of three rates: targets whose bound is reachable, then
// starting values, log-uniform over 20 Hz..20 kHz, whose trajectory passes
// through it (about one in a hundred).
const std::vector<BoundGlide>& boundGlides() {
    static const std::vector<BoundGlide> glides = [] {
        std::vector<BoundGlide> out = {{48000.0f, 3452.24f, 19169.92f, 1609}};
        TestRng rng(21);
        for (float rate : {48000.0f, 44100.0f, 96000.0f}) {
            Engine e;
            startEngine(&e, rate);
            const qs_smoother_control& s = e.allpassControl.svf_control.smoother;
            for (int found = 0, targets = 0; found < 4 && targets < 100000; ++targets) {
                const float to = 20.0f * std::pow(1000.0f, rng.unit());
                const float bound = (to * s.snap_threshold_sq) * to;
                if (!boundIsReachable(to, bound)) continue;
                for (int attempt = 0; attempt < 400; ++attempt) {
                    const float from = 20.0f * std::pow(1000.0f, rng.unit());
                    bool onBound = false;
                    const int32_t at = firstSnap(from, to, s.pole, bound, &onBound);
                    if (onBound) {
                        out.push_back({rate, from, to, at});
                        ++found;
                        break;
                    }
                }
            }
        }
        return out;
    }();
    return glides;
}

// One glide in one block, in a block that ends just before the sample on the
// bound, and in one that ends on it (so that the next block starts at rest).
void runBoundGlide(qs_allpass2_lanes lanes, const BoundGlide& g) {
    const int32_t length = g.onBound + 40;
    std::vector<float> x = randomSignal(21, static_cast<size_t>(length)), yFast(x.size()), yRef(x.size());
    for (int32_t split : {length, g.onBound, g.onBound + 1}) {
        Engine fast;
        startEngine(&fast, g.rate, g.from);
        const qs_smoother_control& s = fast.allpassControl.svf_control.smoother;
        bool onBound = false;
        ASSERT_EQ(firstSnap(g.from, g.to, s.pole, (g.to * s.snap_threshold_sq) * g.to, &onBound), g.onBound);
        ASSERT_TRUE(onBound);
        engineSetParameter(&fast, engineParamCutoff, g.to);
        Engine ref = fast;
        for (int32_t at : {0, split}) {
            const int32_t end = at == 0 ? split : length;
            processOn(lanes, &fast, x.data() + at, yFast.data() + at, end - at);
            call_allpass2_process_per_sample(&ref.allpassControl, &ref.allpassMemory, x.data() + at, yRef.data() + at,
                                             end - at);
            for (int32_t i = at; i < end; ++i) {
                ASSERT_EQ(bitsOf(yFast[i]), bitsOf(yRef[i])) << "sample " << i << ", split " << split;
            }
            ASSERT_TRUE(sameBytes(fast, ref)) << "records after sample " << end << ", split " << split;
        }
    }
}

TEST_P(Equivalence, GlidesLandingExactlyOnTheSnapBound) {
    ASSERT_EQ(boundGlides().size(), 13u) << "the search found fewer glides";
    for (const BoundGlide& g : boundGlides()) {
        SCOPED_TRACE(::testing::Message() << g.rate << " Hz: cutoff " << std::hexfloat << g.from << " to " << g.to
                                          << std::defaultfloat << ", on the bound at sample " << g.onBound);
        runBoundGlide(GetParam(), g);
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
