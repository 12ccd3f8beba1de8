// crExp and crLog against bits written out (tests/params/cr_hard_cases.h,
// produced and checked with MPFR): hard-to-round arguments, the ends of the
// ranges and the special values, through the whole function and through the
// accurate evaluation on its own. Needs no MPFR, so it runs on Windows too.
#include <gtest/gtest.h>

#include <cmath>

#include "params/cr_accurate.h"
#include "params/cr_hard_cases.h"
#include "params/cr_math.h"
#include "support/bits.h"

namespace {

using testsupport::bitsOf;
using testsupport::doubleOf;

// Same bits, or both NaN.
bool same(double a, uint64_t wantBits) {
    const double want = doubleOf(wantBits);
    return bitsOf(a) == wantBits || (std::isnan(a) && std::isnan(want));
}

TEST(CrMath, ExpTable) {
    for (const crcases::Case& c : crcases::expCases) {
        const double x = doubleOf(c.arg);
        EXPECT_TRUE(same(crExp(x), c.result)) << std::hex << "exp arg 0x" << c.arg << " gives 0x" << bitsOf(crExp(x));
        if (std::fabs(x) >= 0x1p-54 && std::fabs(x) <= 745.2) {
            EXPECT_TRUE(same(crmath::expAccurate(x), c.result)) << std::hex << "accurate exp arg 0x" << c.arg;
        }
    }
}

TEST(CrMath, LogTable) {
    for (const crcases::Case& c : crcases::logCases) {
        const double x = doubleOf(c.arg);
        EXPECT_TRUE(same(crLog(x), c.result)) << std::hex << "log arg 0x" << c.arg << " gives 0x" << bitsOf(crLog(x));
        if (x > 0.0 && std::isfinite(x) && x != 1.0) {
            EXPECT_TRUE(same(crmath::logAccurate(x), c.result)) << std::hex << "accurate log arg 0x" << c.arg;
        }
    }
}

}  // namespace
