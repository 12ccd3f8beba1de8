// Base of every filter test: skips the test when the build of the library under
// test needs processor features that this machine lacks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dsp/engine.h"
#include "dsp/qs_allpass2_lanes.h"

class DspVariantTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// Base of the tests that run the block processing once per width of the
// glide's vectors (the test's parameter): SSE2 and AVX2 on x86-64, NEON on
// AArch64; skips the AVX2 run where the processor or the build has no AVX2
// glide.
class DspWidthTest : public DspVariantTest, public ::testing::WithParamInterface<qs_allpass2_lanes> {
protected:
    void SetUp() override;
};

inline auto dspWidths() {
#if defined(__aarch64__) || defined(_M_ARM64)
    return ::testing::Values(qs_allpass2_lanes::neon);
#else
    return ::testing::Values(qs_allpass2_lanes::sse2, qs_allpass2_lanes::avx2);
#endif
}
std::string dspWidthName(const ::testing::TestParamInfo<qs_allpass2_lanes>& info);

// The engine's block processing with the glide on the given width.
void processOn(qs_allpass2_lanes lanes, Engine* e, const float* x, float* y, int32_t n);
