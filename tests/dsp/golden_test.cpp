// One second of fixed pseudo-random input at 44100 Hz through a fixed schedule
// of cutoff and Q changes between blocks of varying length, with the glide on
// each width. The hash of the output was recorded once from this
// implementation; any change to the arithmetic, in any build, changes it.
#include <gtest/gtest.h>

#include <vector>

#include "dsp/dsp_test_util.h"
#include "dsp/variant_guard.h"
#include "dsp/schedule.h"

namespace {

class Golden : public DspWidthTest {};

constexpr uint32_t goldenHash = 0xC0093477u;

TEST_P(Golden, OneSecondAt44100) {
    const size_t total = 44100;
    const std::vector<float> x = randomSignal(20261222, total);
    std::vector<float> y(total);
    Engine e;
    startEngine(&e, 44100.0f);
    TestRng rng(4410);
    size_t at = 0;
    while (at < total) {
        ScheduleStep s = nextScheduleStep(rng);
        applyScheduleStep(&e, s);
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(s.blockLength), total - at));
        processOn(GetParam(), &e, x.data() + at, y.data() + at, n);
        at += static_cast<size_t>(n);
    }
    EXPECT_EQ(hashSamples(y.data(), total), goldenHash);
}

INSTANTIATE_TEST_SUITE_P(Widths, Golden, dspWidths(), dspWidthName);

}  // namespace
