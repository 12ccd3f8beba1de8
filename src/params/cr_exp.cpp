// crExp: x = k ln2/128 + r with |r| <= ln2/256 and k = 128 q + j (0 <= j <
// 128), so e^x = 2^q 2^(j/128) e^r. The fast path evaluates 2^(j/128) e^r in
// double-double with a relative error below 2^-68 and returns the rounding
// when the error bound proves it correct (all but about one argument in
// 5000); otherwise the same steps run in 256-bit fixed point with an error
// below 2^-150, far past the hardest cases of double precision.
#include "params/cr_math.h"

#include "params/cr_accurate.h"
#include "params/cr_double_double.h"
#include "params/cr_tables.h"
#include "params/cr_wide.h"

namespace crmath {
namespace {

// The fast path's relative error stays below 2^-68; the rounding test takes
// it as 2^-66.
constexpr double fastErrorBound = 0x1p-66;

// Nearest integer of t (|t| < 2^51), halves to even.
inline double nearestInt(double t) {
    const double shifter = 0x1.8p52;
    return (t + shifter) - shifter;
}

double expAccurateAt(double x, int64_t k) {
    const int64_t q = k >> 7;  // floor(k / 128); k mod 128 below
    const int j = static_cast<int>(k & 127);
    const Wide r = wideSub(wideFromDouble(x), wideMulInt(expLn2By128Wide, k));
    Wide s = expCoef[expCoefCount - 1];
    for (int n = expCoefCount - 2; n >= 0; --n) s = wideAdd(expCoef[n], wideMul(r, s));
    return wideToDouble(wideMul(expTable[j].wide, s), static_cast<int>(q));
}

}  // namespace

double expAccurate(double x) { return expAccurateAt(x, static_cast<int64_t>(nearestInt(x * expInvLn2By128))); }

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

    // k = round(x * 128 / ln2): the sum with 1.5 * 2^52 leaves k in the low
    // bits of its pattern.
    const double shifted = x * expInvLn2By128 + 0x1.8p52;
    const double kd = shifted - 0x1.8p52;
    const int64_t k = static_cast<int32_t>(static_cast<uint32_t>(bitsOf(shifted)));
    const int64_t scale = k >> 7;
    // Results that may overflow or be subnormal take the accurate path, which
    // rounds them where the format does.
    if (scale < -1021 || scale > 1022) return expAccurateAt(x, k);
    const ExpEntry& t = expTable[k & 127];

    // r = x - k ln2/128 as rh + rl. k * part0 and k * part1 are exact (35-bit
    // parts, |k| < 2^18); x - k * part0 is exact (the two are within a factor 2
    // of each other); and where t1 is smaller than k * part1 their difference
    // is exact, so the error term of the first sum is right in either order.
    const double t1 = x - kd * expLn2By128[0];
    const double c1 = kd * expLn2By128[1];
    const double rh = t1 - c1;
    const double rl = (t1 - rh) - c1 - kd * expLn2By128[2];

    // e^r - 1 = rh + q + rl (1 + rh), q = rh^2 (1/2 + rh/6 + ... + rh^4/720)
    // with |q| < 2^-18, so that plain doubles carry q to 2^-69.
    const double r2 = rh * rh;

    // 2^(j/128) e^r = hi + hi rh + [hi q + hi rl (1 + rh) + lo (1 + rh)] for
    // the table's hi + lo. hi rh = mh + ml: with hi = hh + hl (hh of 26 bits)
    // and rh = rhh + rhl (rhh on the grid of 2^-35, so of 27 bits as |rh| <
    // 2^-8), hh rhh is exact and within a factor 2 of mh, so hh rhh - mh is
    // exact too; the other parts of ml are below 2^-35 and need no more.
    double hh, hl;
    split(t.hi, hh, hl);
    const double rhh = (rh + 0x1.8p17) - 0x1.8p17;
    const double rhl = rh - rhh;
    const double mh = t.hi * rh;
    const double ml = (hh * rhh - mh) + (hh * rhl + hl * rh);
    double u, v;
    fastTwoSum(t.hi, mh, u, v);
    const double hr2 = t.hi * r2;
    const double hq = hr2 * (0.5 + rh * 0x1.5555555555555p-3) +
                      (hr2 * r2) * ((0x1.5555555555555p-5 + rh * 0x1.1111111111111p-7) + r2 * 0x1.6c16c16c16c17p-10);
    const double onePlusRh = 1.0 + rh;
    const double lo = (v + ml) + (hq + (rl * (t.hi * onePlusRh) + t.lo * onePlusRh));

    double y;
    if (roundedSum(u, lo, fastErrorBound * u, y)) return y * pow2(static_cast<int>(scale));
    return expAccurateAt(x, k);
}
