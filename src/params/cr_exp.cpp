// crExp: x = k ln2/128 + r with |r| <= ln2/256, e^x = 2^(k/128 div 1) *
// 2^(j/128) * e^r for j = k mod 128. The fast path evaluates e^r and the
// product in double-double with a relative error below 2^-75 and returns its
// leading double when the bound proves it correctly rounded (all but about one
// argument in 2^13); otherwise the same steps run in 256-bit fixed point,
// accurate to about 2^-170, far past the hardest cases of double precision.
#include "params/cr_math.h"

#include "params/cr_accurate.h"
#include "params/cr_double_double.h"
#include "params/cr_tables.h"
#include "params/cr_wide.h"

namespace crmath {
namespace {

// Relative error bound of the fast path, with a wide margin over its analysis.
constexpr double fastErrorBound = 0x1p-68;

// Nearest integer of t (|t| < 2^51), halves to even.
inline double nearestInt(double t) {
    const double shifter = 0x1.8p52;
    return (t + shifter) - shifter;
}

// k = round(x * 128 / ln2), as a double (|x| < 746).
double expIndex(double x) { return nearestInt(x * expInvLn2By128); }

double expAccurateAt(double x, int64_t k) {
    const int64_t q = k >> 7;  // floor(k / 128); k mod 128 below
    const int j = static_cast<int>(k & 127);
    const Wide r = wideSub(wideFromDouble(x), wideMulInt(expLn2By128Wide, k));
    Wide s = expCoef[expCoefCount - 1];
    for (int n = expCoefCount - 2; n >= 0; --n) s = wideAdd(expCoef[n], wideMul(r, s));
    return wideToDouble(wideMul(expTable[j].wide, s), static_cast<int>(q));
}

}  // namespace

double expAccurate(double x) { return expAccurateAt(x, static_cast<int64_t>(expIndex(x))); }

}  // namespace crmath

double crExp(double x) {
    using namespace crmath;
    const uint64_t ax = bitsOf(x) & 0x7FFFFFFFFFFFFFFFull;
    if (ax >= 0x4087480000000000ull) {  // |x| >= 745, an infinity or a NaN
        if (ax > 0x7FF0000000000000ull) return x + x;  // NaN
        if (x < 0.0) {
            // e^x < 2^-1075 (half the smallest subnormal) from x < -745.1332.
            if (x < -745.2) return 0.0;
        } else {
            return doubleOf(0x7FF0000000000000ull);  // e^745 overflows, as does +inf
        }
    }
    // |x| < 2^-54: e^x lies strictly between the midpoints around 1.
    if (ax < 0x3C90000000000000ull) return 1.0;

    const double kd = expIndex(x);
    const int64_t k = static_cast<int64_t>(kd);
    const int64_t q = k >> 7;
    // Results that may overflow or be subnormal take the accurate path, which
    // rounds them where the format does.
    if (q < -1021 || q > 1022) return expAccurateAt(x, k);
    const ExpEntry& t = expTable[k & 127];

    // r = x - k ln2/128 as rh + rl. k * part0 and k * part1 are exact (35-bit
    // parts, |k| < 2^18) and x - k * part0 is exact (the two are within a
    // factor 2 of each other).
    double rh, rl;
    {
        const double t1 = x - kd * expLn2By128[0];
        double s, e;
        twoSum(t1, -(kd * expLn2By128[1]), s, e);
        fastTwoSum(s, e - kd * expLn2By128[2], rh, rl);
    }

    // p = e^r - 1 = r + r^2/2 + r^3/6 + ... + r^7/5040 as ph + pl.
    double ph, pl;
    {
        double sqh, sql;
        twoProd(rh, rh, sqh, sql);
        const double tail =
            (rh * sqh) *
            (0x1.5555555555555p-3 +
             rh * (0x1.5555555555555p-5 +
                   rh * (0x1.1111111111111p-7 + rh * (0x1.6c16c16c16c17p-10 + rh * 0x1.a01a01a01a01ap-13))));
        double a, b;
        fastTwoSum(rh, 0.5 * sqh, a, b);
        const double lo = (((tail + 0.5 * sql) + rh * rl) + rl) + b;
        fastTwoSum(a, lo, ph, pl);
    }

    // 2^(j/128) (1 + p) as yh + yl.
    double yh, yl;
    {
        double mh, ml;
        twoProd(t.hi, ph, mh, ml);
        const double lo = ((t.lo * ph + t.hi * pl) + ml) + t.lo;
        double u, v;
        fastTwoSum(t.hi, mh, u, v);
        fastTwoSum(u, v + lo, yh, yl);
    }

    if (roundsToHi(yh, yl, fastErrorBound * yh)) return yh * pow2(static_cast<int>(q));
    return expAccurateAt(x, k);
}
