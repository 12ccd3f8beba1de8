// The build of the library under test compiled with -mavx2 -mfma can only run
// on a processor that has both; elsewhere every test of that build is skipped.
#include "dsp/variant_guard.h"

void DspVariantTest::SetUp() {
#if defined(PHASECURL_DSP_NEEDS_AVX2_FMA)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
        GTEST_SKIP() << "this processor lacks AVX2 or FMA; the -mavx2 -mfma build of the filter is not tested";
    }
#endif
}

void DspWidthTest::SetUp() {
    DspVariantTest::SetUp();
    if (IsSkipped()) return;
    if (GetParam() == qs_allpass2_lanes::avx2 && !qs_allpass2_avx2_usable()) {
        GTEST_SKIP() << "this processor or build has no AVX2 glide; only the SSE2 glide is tested";
    }
}

std::string dspWidthName(const ::testing::TestParamInfo<qs_allpass2_lanes>& info) {
    switch (info.param) {
    case qs_allpass2_lanes::avx2: return "avx2";
    case qs_allpass2_lanes::neon: return "neon";
    default: return "sse2";
    }
}

void processOn(qs_allpass2_lanes lanes, Engine* e, const float* x, float* y, int32_t n) {
    qs_allpass2_process_on(&e->allpassControl, &e->allpassMemory, x, y, n, lanes);
}
