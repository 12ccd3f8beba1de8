// The engine's binding of parameter numbers, its lifecycle, and block handling:
// n = 0, in-place buffers and arbitrary block boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/dsp_calls.h"
#include "dsp/dsp_test_util.h"
#include "dsp/variant_guard.h"

namespace {

// Exercises an Engine through its public calls: a test starts one, moves targets with
// engineSetParameter, runs samples through processBlock, and then reads single fields or compares
// the whole record with sameBytes. A parameter call moves only a target; the smoothed values
// follow as samples are processed, and engineReset makes them jump to the targets and zeroes the
// filter memory. The comparisons are of bits, so smoothed settings and filter memory have to agree
// exactly, not just the audible output.
class EngineApi : public DspVariantTest {};

TEST_F(EngineApi, InitSetsTheDefaultTargets) {
    Engine e{};
    engineInit(&e);
    EXPECT_EQ(e.allpassControl.svf_control.cutoff, 1000.0f);
    EXPECT_EQ(e.allpassControl.svf_control.q, 0.5f);
}

TEST_F(EngineApi, ParameterNumbersMapToCutoffAndQ) {
    Engine e;
    startEngine(&e, 48000.0f);
    // The literal 0 and 1 pin the numbering itself; the other tests use the named constants and
    // would still pass if both numbers changed together.
    engineSetParameter(&e, 0, 432.5f);
    engineSetParameter(&e, 1, 3.25f);
    EXPECT_EQ(e.allpassControl.svf_control.cutoff, 432.5f);
    EXPECT_EQ(e.allpassControl.svf_control.q, 3.25f);
    EXPECT_EQ(e.allpassControl.svf_control.cutoff_smoothed, 1000.0f);  // only the target moves
}

TEST_F(EngineApi, OtherParameterNumbersChangeNothing) {
    Engine e;
    startEngine(&e, 48000.0f);
    const Engine before = e;
    // The low 32 bits of 0x100000000 and 0x100000001 are 0 and 1, so a number cut to 32 bits would
    // wrongly reach cutoff or Q. The value 123 differs from both current targets, which makes such
    // a write visible.
    for (uint64_t number : {uint64_t{2}, uint64_t{0x100000000}, uint64_t{0x100000001}, ~uint64_t{0}}) {
        engineSetParameter(&e, number, 123.0f);
        EXPECT_TRUE(sameBytes(before, e)) << number;
    }
}

TEST_F(EngineApi, NewCutoffBetweenBlocksTakesOneGlideStep) {
    Engine e;
    startEngine(&e, 48000.0f);
    std::vector<float> x = randomSignal(5, 64), y(64);
    processBlock(&e, x.data(), y.data(), 64);
    engineSetParameter(&e, engineParamCutoff, 500.0f);
    processBlock(&e, x.data(), y.data(), 1);
    const qs_svf_control& c = e.allpassControl.svf_control;
    // With the pole of about 0.99584 that the smoother tests pin at 48 kHz, one step gives 500 +
    // 500 * 0.99584, about 997.9, hence the range checked below.
    EXPECT_EQ(bitsOf(c.cutoff_smoothed), bitsOf(call_smoother_step_rel(&c.smoother, 1000.0f, 500.0f)));
    EXPECT_LT(c.cutoff_smoothed, 1000.0f);
    EXPECT_GT(c.cutoff_smoothed, 990.0f);
    EXPECT_EQ(bitsOf(e.allpassMemory.svf_memory.cutoff_prev), bitsOf(c.cutoff_smoothed));
}

// After changes, a new rate and a reset, the engine behaves as one started
// afresh with those targets.
TEST_F(EngineApi, ResetAfterChangesStartsAfresh) {
    Engine e;
    startEngine(&e, 48000.0f);
    std::vector<float> x = randomSignal(9, 3000), y(3000);
    engineSetParameter(&e, engineParamCutoff, 3000.0f);
    engineSetParameter(&e, engineParamQ, 4.0f);
    // 700 samples end in mid-glide: the cutoff needs about 1560 steps to come within 0.001 * 3000
    // = 3 of its target. The reset therefore has unfinished glides to discard.
    processBlock(&e, x.data(), y.data(), 700);
    engineSetSampleRate(&e, 44100.0f);
    engineReset(&e);
    const qs_svf_control& c = e.allpassControl.svf_control;
    EXPECT_EQ(c.cutoff_smoothed, 3000.0f);
    EXPECT_EQ(c.q_smoothed, 4.0f);
    const qs_svf_memory& m = e.allpassMemory.svf_memory;
    // The OR is zero only if the three values are +0; a -0 would leave its sign bit set.
    EXPECT_EQ(bitsOf(m.hp_prev) | bitsOf(m.lp_prev) | bitsOf(m.bp_prev), 0u);

    Engine fresh;
    startEngine(&fresh, 44100.0f, 3000.0f, 4.0f);
    EXPECT_TRUE(sameBytes(fresh, e));
    std::vector<float> impulse(512, 0.0f), a(512), b(512);
    impulse[0] = 1.0f;
    processBlock(&e, impulse.data(), a.data(), 512);
    processBlock(&fresh, impulse.data(), b.data(), 512);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(bitsOf(a[i]), bitsOf(b[i])) << i;
}

// A NaN target poisons the smoothed values and the memory; only a reset with a
// finite target brings the filter back.
TEST_F(EngineApi, NaNCutoffPoisonsUntilReset) {
    Engine e;
    startEngine(&e, 48000.0f);
    std::vector<float> x = randomSignal(4, 256), y(256);
    engineSetParameter(&e, engineParamCutoff, std::nanf(""));
    processBlock(&e, x.data(), y.data(), 256);
    for (float s : y) ASSERT_TRUE(std::isnan(s));
    // A finite target alone cannot help, because the next smoothed value is computed from the
    // previous one, which is NaN. It must still be set before the reset, which copies the targets
    // into the smoothed values.
    engineSetParameter(&e, engineParamCutoff, 1000.0f);
    processBlock(&e, x.data(), y.data(), 256);
    for (float s : y) ASSERT_TRUE(std::isnan(s));
    engineReset(&e);
    Engine fresh;
    startEngine(&fresh, 48000.0f);
    EXPECT_TRUE(sameBytes(fresh, e));
}

TEST_F(EngineApi, ZeroSamplesChangeNothing) {
    for (bool gliding : {false, true}) {
        Engine e;
        startEngine(&e, 48000.0f);
        std::vector<float> x = randomSignal(3, 100), y(100);
        if (gliding) engineSetParameter(&e, engineParamCutoff, 5000.0f);
        processBlock(&e, x.data(), y.data(), 100);
        const Engine before = e;
        // A sentinel: a call with n = 0 that wrote even one sample would overwrite it.
        float out = 42.0f;
        processBlock(&e, x.data(), &out, 0);
        EXPECT_TRUE(sameBytes(before, e)) << gliding;
        EXPECT_EQ(out, 42.0f);
    }
}

// A signal filtered in one call out of place equals the same signal filtered
// in place in blocks of any size (with empty calls between them), while the
// settings glide across the block boundaries.
TEST_F(EngineApi, InPlaceAndBlockSizesGiveTheSameSamples) {
    // Both glides end near sample 2100, so the run covers moving settings, the snaps and a long
    // stretch at rest.
    const size_t total = 9000;
    const std::vector<float> x = randomSignal(21, total);
    Engine whole;
    startEngine(&whole, 48000.0f);
    engineSetParameter(&whole, engineParamCutoff, 150.0f);
    engineSetParameter(&whole, engineParamQ, 7.0f);
    // Copied before any processing, so that each block size starts from the same state with both
    // glides still ahead.
    const Engine start = whole;
    std::vector<float> expected(total);
    processBlock(&whole, x.data(), expected.data(), static_cast<int32_t>(total));

    for (size_t block : {1, 2, 3, 4, 5, 7, 8, 15, 16, 31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 255, 256, 511, 512,
                         1000, 1023, 1024, 4096, 8192}) {
        Engine e = start;
        std::vector<float> buf = x;
        for (size_t at = 0; at < total; at += block) {
            // The last block takes what is left: 4096 gives 4096, 4096 and 808.
            const int32_t n = static_cast<int32_t>(std::min(block, total - at));
            processBlock(&e, buf.data() + at, buf.data() + at, n);
            processBlock(&e, buf.data() + at, buf.data() + at, 0);
        }
        for (size_t i = 0; i < total; ++i) ASSERT_EQ(bitsOf(buf[i]), bitsOf(expected[i])) << "block " << block << " sample " << i;
        EXPECT_TRUE(sameBytes(whole, e)) << "block " << block;
    }
}

}  // namespace
