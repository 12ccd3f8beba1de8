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
