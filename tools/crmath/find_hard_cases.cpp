// Searches for arguments of exp and ln whose exact result lies very close to
// a midpoint between two doubles, the arguments on which a correctly rounded
// evaluation needs the most accuracy. It draws arguments from a range, finds
// each exact result with MPFR at 320 bits, and prints the closest ones as
// table rows for tests/params/cr_hard_cases.h.
//
// Usage: crmath-find-hard-cases FUNCTION RANGE COUNT SEED [KEEP]
//   FUNCTION  exp or log
//   RANGE     mapping (exp: [0, ln 1000]; log: [1, 1000]), all (exp: the
//             whole finite-result domain; log: every positive double), or
//             near (arguments whose result is near the smallest in
//             magnitude: exp of |x| in [2^-54, 2^-20]; log of x within
//             2^-20 of 1)
// --version prints the version.
#include <gmp.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "reproducible/bits.h"
#include "reproducible/split_mix.h"
#include "common/tool_exit.h"

namespace {

using reproducible::bitsOf;
using reproducible::doubleOf;

double draw(reproducible::SplitMix64& rng, bool isExp, const std::string& range) {
    if (isExp) {
        if (range == "mapping") return rng.unit() * 0x1.BA18A998FFFA0p+2;
        if (range == "all") return -745.2 + rng.unit() * (709.79 + 745.2);
        const double x = std::ldexp(1.0 + rng.unit(), -54 + static_cast<int>(rng.next() % 34));
        return (rng.next() & 1) ? -x : x;
    }
    if (range == "mapping") return 1.0 + rng.unit() * 999.0;
    if (range == "all") {
        const double x = doubleOf(rng.next() >> 1);
        return std::isfinite(x) && x > 0.0 ? x : 1.5;
    }
    const double d = std::ldexp(1.0 + rng.unit(), -53 + static_cast<int>(rng.next() % 33));
    return (rng.next() & 1) ? 1.0 - d : 1.0 + d;
}

int run(int argc, char** argv) {
    if (asksVersion(argc, argv)) return printVersion("crmath-find-hard-cases");
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s exp|log mapping|all|near COUNT SEED [KEEP]\n", argv[0]);
        return 2;
    }
    const bool isExp = std::strcmp(argv[1], "exp") == 0;
    const std::string range = argv[2];
    const long count = std::atol(argv[3]);
    reproducible::SplitMix64 rng{std::strtoull(argv[4], nullptr, 0)};
    const size_t keep = argc > 5 ? static_cast<size_t>(std::atol(argv[5])) : 8;

    mpfr_t a, y, scaled, frac;
    mpfr_init2(a, 53);
    mpfr_init2(y, 320);
    mpfr_init2(scaled, 320);
    mpfr_init2(frac, 320);
    // Closeness in bits past the rounding bit -> argument bits.
    std::multimap<double, uint64_t> best;
    for (long n = 0; n < count; ++n) {
        const double x = draw(rng, isExp, range);
        mpfr_set_d(a, x, MPFR_RNDN);
        if (isExp) {
            mpfr_exp(y, a, MPFR_RNDN);
        } else {
            mpfr_log(y, a, MPFR_RNDN);
        }
        if (mpfr_zero_p(y) || !mpfr_number_p(y)) continue;
        const double r = mpfr_get_d(y, MPFR_RNDN);
        if (!std::isfinite(r) || r == 0.0 || std::fabs(r) < 0x1p-1022) continue;
        // y / ulp(r) - floor(...) - 1/2: how far the exact result is from a
        // midpoint, in ulps.
        const int e = std::ilogb(r) - 52;
        mpfr_mul_2si(scaled, y, -e, MPFR_RNDN);
        mpfr_abs(scaled, scaled, MPFR_RNDN);
        mpfr_frac(frac, scaled, MPFR_RNDN);
        mpfr_sub_d(frac, frac, 0.5, MPFR_RNDN);
        mpfr_abs(frac, frac, MPFR_RNDN);
        const double d = mpfr_get_d(frac, MPFR_RNDN);
        const double bitsPast = d > 0.0 ? -std::log2(d) : 999.0;
        if (best.size() < keep || bitsPast > best.begin()->first) {
            best.emplace(bitsPast, bitsOf(x));
            if (best.size() > keep) best.erase(best.begin());
        }
    }
    for (auto it = best.rbegin(); it != best.rend(); ++it) {
        const double x = doubleOf(it->second);
        mpfr_set_d(a, x, MPFR_RNDN);
        if (isExp) {
            mpfr_exp(y, a, MPFR_RNDN);
        } else {
            mpfr_log(y, a, MPFR_RNDN);
        }
        std::printf("    {0x%016llXull, 0x%016llXull},  // %s(%a): midpoint within 2^-%.1f ulp\n",
                    static_cast<unsigned long long>(it->second),
                    static_cast<unsigned long long>(bitsOf(mpfr_get_d(y, MPFR_RNDN))), argv[1], x,
                    it->first);
    }
    mpfr_clears(a, y, scaled, frac, static_cast<mpfr_ptr>(nullptr));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return finishStandardOutput("crmath-find-hard-cases", run(argc, argv));
}
