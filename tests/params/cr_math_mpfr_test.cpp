// crExp and crLog against MPFR, which rounds correctly by construction: random
// arguments of the Cutoff mapping, every binade of the arguments, the regions
// around the overflow, underflow and subnormal thresholds, random arguments
// whose results are subnormal, and the table of hard cases. The accurate
// evaluations are checked on their own as well, since the fast ones settle
// all but a few of these arguments.
//
// PHASECURL_CRMATH_ARGS sets the number of random mapping arguments per
// function (default 10^7, spread over the shards); the sanitizer builds use
// fewer.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "params/cr_accurate.h"
#include "params/cr_math.h"
#include "params/params.h"
#include "params/cr_hard_cases.h"
#include "reproducible/split_mix.h"
#include "reproducible/bits.h"

namespace {

using reproducible::bitsOf;

// MPFR set up to behave as IEEE double: 53 bits, the double exponent range,
// subnormals rounded where the format rounds them.
class Oracle {
public:
    Oracle() {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
        mpfr_init2(arg_, 53);
        mpfr_init2(result_, 53);
    }
    ~Oracle() {
        mpfr_clear(arg_);
        mpfr_clear(result_);
    }
    Oracle(const Oracle&) = delete;
    Oracle& operator=(const Oracle&) = delete;

    double exp(double x) { return eval(mpfr_exp, x); }
    double log(double x) { return eval(mpfr_log, x); }

private:
    double eval(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x) {
        mpfr_set_d(arg_, x, MPFR_RNDN);
        const int inexact = f(result_, arg_, MPFR_RNDN);
        mpfr_subnormalize(result_, inexact, MPFR_RNDN);
        return mpfr_get_d(result_, MPFR_RNDN);
    }
    mpfr_t arg_, result_;
};

// Same bits, or both NaN.
bool same(double a, double b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); }

// Checks one function, and its accurate evaluation where `accurate` is given
// and the argument lies in its domain, on a list of arguments; reports the
// first few differences.
class Checker {
public:
    Checker(const char* name, double (*f)(double), double (Oracle::*ref)(double), double (*accurate)(double),
            bool (*inAccurateDomain)(double))
        : name_(name), f_(f), ref_(ref), accurate_(accurate), inAccurateDomain_(inAccurateDomain) {}

    void check(Oracle& oracle, double x, bool alsoAccurate = true) {
        ++count_;
        const double want = (oracle.*ref_)(x);
        const double got = f_(x);
        if (!same(got, want)) report("", x, got, want);
        if (alsoAccurate && inAccurateDomain_(x)) {
            const double slow = accurate_(x);
            if (!same(slow, want)) report("accurate ", x, slow, want);
        }
    }
    long failures() const { return failures_; }
    long count() const { return count_; }

private:
    void report(const char* path, double x, double got, double want) {
        if (++failures_ <= 10) {
            ADD_FAILURE() << path << name_ << "(" << std::hexfloat << x << ") = " << got << ", correctly rounded "
                          << want << std::defaultfloat;
        }
    }
    const char* name_;
    double (*f_)(double);
    double (Oracle::*ref_)(double);
    double (*accurate_)(double);
    bool (*inAccurateDomain_)(double);
    long failures_ = 0;
    long count_ = 0;
};

bool expAccurateDomain(double x) {
    const double a = std::fabs(x);
    return a >= 0x1p-54 && a <= 745.2;
}
bool logAccurateDomain(double x) { return x > 0.0 && std::isfinite(x) && x != 1.0; }

Checker expChecker() { return Checker("crExp", crExp, &Oracle::exp, crmath::expAccurate, expAccurateDomain); }
Checker logChecker() { return Checker("crLog", crLog, &Oracle::log, crmath::logAccurate, logAccurateDomain); }

long argumentCount() {
    const char* v = std::getenv("PHASECURL_CRMATH_ARGS");
    const long n = v ? std::atol(v) : 0;
    return n > 0 ? n : 10000000;
}

constexpr int shardCount = 8;

class CrMathMapping : public ::testing::TestWithParam<int> {};

// The arguments the Cutoff mapping hands to exp (normalized value times
// logRange) and to ln (plain value over minValue), from uniformly random
// normalized and plain values. Every 8th argument also goes through the
// accurate evaluation. Prints how often the C library's exp and log differ.
TEST_P(CrMathMapping, RandomArgumentsOfTheCutoffMapping) {
    const int shard = GetParam();
    const long total = argumentCount();
    const long n = total / shardCount + (shard < total % shardCount ? 1 : 0);
    const ParameterData& cutoff = parameterInData[0];
    Oracle oracle;
    Checker e = expChecker(), l = logChecker();
    reproducible::SplitMix64 rng{0xC0FFEE00u + static_cast<uint64_t>(shard)};
    long libExpDiffers = 0, libLogDiffers = 0;
    for (long i = 0; i < n; ++i) {
        const double x = rng.unit() * cutoff.logRange;
        const double y = (cutoff.minValue + rng.unit() * (cutoff.maxValue - cutoff.minValue)) / cutoff.minValue;
        e.check(oracle, x, i % 8 == 0);
        l.check(oracle, y, i % 8 == 0);
        if (!same(std::exp(x), oracle.exp(x))) ++libExpDiffers;
        if (!same(std::log(y), oracle.log(y))) ++libLogDiffers;
    }
    EXPECT_EQ(e.failures(), 0);
    EXPECT_EQ(l.failures(), 0);
    std::printf("%ld arguments each: the C library's exp differs from the correctly rounded result %ld times, "
                "its log %ld times\n",
                n, libExpDiffers, libLogDiffers);
}

INSTANTIATE_TEST_SUITE_P(Shards, CrMathMapping, ::testing::Range(0, shardCount));

// Random mantissas in every binade: exp over |x| from 2^-60 to 2^10 of both
// signs (the finite, nonzero results and both ends beyond), ln over every
// exponent of the positive doubles, subnormals included. Both evaluations.
TEST(CrMathMpfr, EveryBinade) {
    Oracle oracle;
    Checker e = expChecker(), l = logChecker();
    reproducible::SplitMix64 rng{0xB1AADE5u};
    for (int exponent = -60; exponent <= 9; ++exponent) {
        for (int i = 0; i < 2000; ++i) {
            const double x = std::ldexp(1.0 + rng.unit(), exponent);
            e.check(oracle, x);
            e.check(oracle, -x);
        }
    }
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        for (int i = 0; i < 100; ++i) {
            // Below -1022 the random mantissa bits beyond the format drop off.
            l.check(oracle, std::ldexp(1.0 + rng.unit(), exponent));
        }
    }
    // A coarse uniform grid over the whole domain of exp.
    for (double x = -746.0; x <= 710.0; x += 0.0078125 + rng.unit() * 0x1p-20) e.check(oracle, x);
    EXPECT_EQ(e.failures(), 0);
    EXPECT_EQ(l.failures(), 0);
}

// Every argument within 2000 doubles of the places where the result crosses
// a boundary of the format: the overflow threshold, the smallest normal
// result, the subnormal results that round to 0 or to the smallest
// subnormal, and for ln the ends of the subnormal and normal ranges and 1.
TEST(CrMathMpfr, AroundThresholds) {
    Oracle oracle;
    Checker e = expChecker(), l = logChecker();
    auto around = [&](Checker& c, double centre) {
        double up = centre, down = centre;
        for (int i = 0; i < 2000; ++i) {
            c.check(oracle, up);
            c.check(oracle, down);
            up = std::nextafter(up, INFINITY);
            down = std::nextafter(down, -INFINITY);
        }
    };
    around(e, 0x1.62e42fefa39efp+9);    // ln(max double)
    around(e, -0x1.6232bdd7abcd2p+9);   // ln(2^-1022)
    around(e, -0x1.74385446d71c3p+9);   // ln(2^-1074)
    around(e, -0x1.74910d52d3051p+9);   // ln(2^-1075)
    around(e, 0x1p-54);
    around(e, -0x1p-54);
    around(l, 1.0);
    around(l, 0x1p-1022);
    around(l, 0x1p-1074);
    around(l, 0x1.fffffffffffffp+1023);
    EXPECT_EQ(e.failures(), 0);
    EXPECT_EQ(l.failures(), 0);
}

// Random arguments across the intervals below the smallest normal result:
// e^x within a factor 2^(1/256) under 2^-1022 (x within ln2/256 below
// ln 2^-1022), where a result evaluated near 1 and then scaled would be
// rounded twice, and the whole range of subnormal results.
TEST(CrMathMpfr, RandomArgumentsNearUnderflow) {
    struct Interval {
        double low;
        double high;
    };
    const double lnSmallestNormal = -0x1.6232bdd7abcd2p+9;  // ln(2^-1022)
    const Interval intervals[] = {
        {lnSmallestNormal - 0x1.62e42fefa39efp-1 / 256, lnSmallestNormal},
        {-0x1.74910d52d3051p+9, lnSmallestNormal},  // from ln(2^-1075)
    };
    Oracle oracle;
    Checker e = expChecker();
    reproducible::SplitMix64 rng{0x5AB0C0DEu};
    for (const Interval& in : intervals) {
        for (int i = 0; i < 20000; ++i) e.check(oracle, in.low + rng.unit() * (in.high - in.low));
    }
    EXPECT_EQ(e.failures(), 0);
}

// The hard cases and special values of the table that the MPFR-free test
// uses: their expected bits are what MPFR gives.
TEST(CrMathMpfr, HardCaseTableHoldsTheCorrectlyRoundedBits) {
    Oracle oracle;
    for (const crcases::Case& c : crcases::expCases) {
        EXPECT_TRUE(same(reproducible::doubleOf(c.result), oracle.exp(reproducible::doubleOf(c.arg))))
            << std::hex << "exp arg 0x" << c.arg;
    }
    for (const crcases::Case& c : crcases::logCases) {
        EXPECT_TRUE(same(reproducible::doubleOf(c.result), oracle.log(reproducible::doubleOf(c.arg))))
            << std::hex << "log arg 0x" << c.arg;
    }
}

}  // namespace
