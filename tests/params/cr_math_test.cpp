// crExp and crLog against bits written out (tests/params/cr_hard_cases.h,
// produced and checked with MPFR): hard-to-round arguments, the ends of the
// ranges and the special values, through the whole function and through the
// accurate evaluation on its own. Needs no MPFR, so it runs on Windows too.
// It also runs against the maths compiled at -O3 with AVX2 and FMA offered to
// the compiler, which must give the same bits.
#include <gtest/gtest.h>

#include <cmath>

#include "params/cr_accurate.h"
#include "params/cr_hard_cases.h"
#include "params/cr_math.h"
#include "processor/mxcsr.h"
#include "reproducible/bits.h"
#include "reproducible/split_mix.h"

namespace {

using reproducible::bitsOf;
using reproducible::doubleOf;

// Skips every test when this binary tests the maths built with -mavx2 -mfma
// on a processor that lacks either.
class CrMath : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(PHASECURL_CRMATH_NEEDS_AVX2_FMA)
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
            GTEST_SKIP() << "this processor lacks AVX2 or FMA; the -mavx2 -mfma build of the maths is not tested";
        }
#endif
    }
};

// Same bits, or both NaN.
bool same(double a, uint64_t wantBits) {
    const double want = doubleOf(wantBits);
    return bitsOf(a) == wantBits || (std::isnan(a) && std::isnan(want));
}

TEST_F(CrMath, ExpTable) {
    for (const crcases::Case& c : crcases::expCases) {
        const double x = doubleOf(c.arg);
        EXPECT_TRUE(same(crExp(x), c.result)) << std::hex << "exp arg 0x" << c.arg << " gives 0x" << bitsOf(crExp(x));
        if (std::fabs(x) >= 0x1p-54 && std::fabs(x) <= 745.2) {
            EXPECT_TRUE(same(crmath::expAccurate(x), c.result)) << std::hex << "accurate exp arg 0x" << c.arg;
        }
    }
}

TEST_F(CrMath, LogTable) {
    for (const crcases::Case& c : crcases::logCases) {
        const double x = doubleOf(c.arg);
        EXPECT_TRUE(same(crLog(x), c.result)) << std::hex << "log arg 0x" << c.arg << " gives 0x" << bitsOf(crLog(x));
        if (x > 0.0 && std::isfinite(x) && x != 1.0) {
            EXPECT_TRUE(same(crmath::logAccurate(x), c.result)) << std::hex << "accurate log arg 0x" << c.arg;
        }
    }
}

// The processor calls the mapping with flush-to-zero and denormals-are-zero
// set; the results must not change. Arguments from every binade, subnormals
// among them, and exp arguments with subnormal results.
TEST_F(CrMath, SameBitsWithFlushToZeroAndDenormalsAreZero) {
    constexpr int n = 4096;
    static double expArgs[n], logArgs[n], expWant[n], logWant[n];
    reproducible::SplitMix64 rng{0xF72D0u};
    for (int i = 0; i < n; ++i) {
        const uint64_t r = rng.next();
        // Any positive double (NaN and inf included), every 8th a subnormal.
        logArgs[i] = doubleOf((r & 7) == 0 ? r >> 12 : r >> 1);
        // |x| below 2^11 in every binade, every 4th giving a subnormal result.
        expArgs[i] = (i % 4 == 0) ? -708.0 - rng.unit() * 38.0
                                  : doubleOf((r >> 1) % 0x40A0000000000000ull) * ((r & 8) ? -1.0 : 1.0);
        expWant[i] = crExp(expArgs[i]);
        logWant[i] = crLog(logArgs[i]);
    }
    const uint32_t saved = mxcsrEnterFlushToZero();
    int differences = 0;
    for (int i = 0; i < n; ++i) {
        if (bitsOf(crExp(expArgs[i])) != bitsOf(expWant[i])) ++differences;
        if (bitsOf(crLog(logArgs[i])) != bitsOf(logWant[i])) ++differences;
    }
    mxcsrRestore(saved);
    EXPECT_EQ(differences, 0);
}

}  // namespace
