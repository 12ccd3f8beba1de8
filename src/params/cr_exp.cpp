// crExp: x = k ln2/128 + r with |r| <= ln2/256 and k = 128 q + j (0 <= j <
// 128), so e^x = 2^q 2^(j/128) e^r. The fast path evaluates 2^(j/128) e^r
// as an exact leading double and a sum of small terms with a relative error
// below 2^-67.6 and returns the rounding when the error bound proves it
// correct (all but about one argument in 5500); otherwise the same steps run
// in 256-bit fixed point with an error below 2^-150, far past the hardest
// cases of double precision.
#include "params/cr_math.h"

#include "params/cr_accurate.h"
#include "params/cr_double_double.h"
#include "params/cr_tables.h"
#include "params/cr_wide.h"

namespace crmath {
namespace {

// The fast path's relative error stays below 2^-67.6; the rounding test
// takes it as 2^-66.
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
    return wideToDouble(wideMul(expTableWide[j], s), static_cast<int>(q));
}

}  // namespace

double expAccurate(double x) { return expAccurateAt(x, static_cast<int64_t>(nearestInt(x * expInvLn2By128))); }

}  // namespace crmath

namespace crmath {
namespace {

// ln2/128 rounded to a double, for the approximate r of the high-order terms.
constexpr double expLn2By128Rounded = 0x1.62e42fefa39efp-8;

// The fast evaluation of 2^(j/128) e^r * scale for x = k ln2/128 + r, j = k
// mod 128, |x| <= 745.2, with kd = k as a double. `scale` is a power of 2
// with which every value below stays normal (1, or 2^(k >> 7) for |x| <
// 512, where the smallest term that matters exceeds 2^-900), so that scaling
// the table entry scales the whole evaluation exactly and the relative error
// analysis holds as it stands. Gives y and true when the error bound proves
// y correctly rounded.
//
// Error, relative to hi (the result is within 0.3% of hi): the rounding of
// p1 (five roundings of a term below 2^-18) 2^-69.2; the term rh (r - rh)
// that q(rh) leaves out 2^-70.3; p2 from ra instead of r (|ra - r| <=
// 2^-42.4, p2's slope below 2^-28.1) 2^-70.5; the two last additions, whose
// sums lie below 2^-17, 2^-71 each; lo (r - rh + q) left out 2^-71; the
// terms beyond r^6/720 2^-72; everything from c12 and ml below 2^-75. In
// all below 2^-67.6, so the rounding test's 2^-66 u covers it and the
// rounding of sum +- err (2^-53 2^-17) with room to spare.
inline bool expFast(double x, double kd, int64_t k, double scale, double& y) {
    const int64_t j = k & 127;
    const double hi = expTable[expHi][j] * scale;
    const double lo = expTable[expLo][j] * scale;
    const double hh = expTable[expHiLead][j] * scale;

    // r = x - k ln2/128 = t1 - c12 with t1 = x - k part0 and c12 = k (part1 +
    // part2), |c12| < 2^-25.9, rounded to 2^-79. k part0 and k part1 are
    // exact (35-bit parts, |k| < 2^18) and so is t1 (x and k part0 lie within
    // a factor 2 of each other). rh = t1 - k part1, rounded, is within
    // 2^-61.8 of r (|r| <= 2^-8.52).
    const double t1 = x - kd * expLn2By128[0];
    const double c1 = kd * expLn2By128[1];
    const double c12 = c1 + kd * expLn2By128[2];
    const double rh = t1 - c1;

    // hi t1 = (u - hi) + hh t1b + hl t1 with u = hi + hh t1a exact, so that
    // no two-sum is needed: t1a, t1 rounded to the grid of 2^-34 (|t1| <
    // 2^-8), and the table's hh, hi rounded to 19 bits (a multiple of 2^-18),
    // give hh t1a exactly (19 + 26 bits), a multiple of 2^-52; hi is one too
    // and 2^-1 < hi + hh t1a < 2^(127/128) + 2^-7 < 2, so u is exact. t1 =
    // t1a + t1b and hi = hh + hl hold exactly (|t1b| <= 2^-35, |hl| <=
    // 2^-19); hh t1b and hl t1 lie below 2^-26.
    const double t1a = (t1 + 0x1.8p18) - 0x1.8p18;
    const double t1b = t1 - t1a;
    const double u = hi + hh * t1a;

    // 2^(j/128) e^r = hi + hi r + hi q(r) + lo e^r with q(r) = e^r - 1 - r,
    // taken as hi + hi t1 - hi c12 + p1 + p2 + lo (1 + rh): p1 = hi rh^2 (1/2 +
    // rh/6) from the accurate rh, and p2 = hi ra^4 (1/24 + ra/120 +
    // ra^2/720), below 2^-37.6, from ra = x - k ln2/128 in plain doubles,
    // which is ready sooner: x - k (ln2/128) is exact (Sterbenz, or k = 0)
    // and the product's rounding (|k ln2/128| < 746) and the constant's
    // (2^-61 k) keep |ra - r| below 2^-42.4.
    const double r2 = rh * rh;
    const double p1 = (hi * r2) * (0.5 + rh * 0x1.5555555555555p-3);
    const double ra = x - kd * expLn2By128Rounded;
    const double ra2 = ra * ra;
    const double p2 =
        ((hi * ra2) * ra2) * ((0x1.5555555555555p-5 + ra * 0x1.1111111111111p-7) + ra2 * 0x1.6c16c16c16c17p-10);
    const double sum = (p1 + p2) + (hh * t1b + ((hi - hh) * t1 + (lo * (1.0 + rh) - hi * c12)));

    // The sum is settled when both ends of its error interval round alike.
    const double err = fastErrorBound * u;
    return roundedSum(u, sum, err, y);
}

// k = round(x * 128 / ln2) as a double and an integer: the sum with 1.5 *
// 2^52 leaves k in the low bits of its pattern.
inline double reduceIndex(double x, int64_t& k) {
    const double shifted = x * expInvLn2By128 + 0x1.8p52;
    k = static_cast<int32_t>(static_cast<uint32_t>(bitsOf(shifted)));
    return shifted - 0x1.8p52;
}

// Everything outside 2^-54 <= |x| < 512: special values, results that may
// overflow, underflow or be subnormal, and results next to 1. Kept out of
// line so that the common path carries one comparison for all of them.
__attribute__((noinline)) double expRare(double x) {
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
    int64_t k;
    const double kd = reduceIndex(x, k);
    const int64_t scale = k >> 7;
    // Results that may overflow or be subnormal take the accurate path, which
    // rounds them where the format does. The others are evaluated near 1 and
    // scaled at the end, exactly, as they are normal.
    double y;
    if (scale >= -1021 && scale <= 1022 && expFast(x, kd, k, 1.0, y)) return y * pow2(static_cast<int>(scale));
    return expAccurateAt(x, k);
}

}  // namespace
}  // namespace crmath

double crExp(double x) {
    using namespace crmath;
    // One comparison sends everything but 2^-54 <= |x| < 512 aside.
    const uint64_t ax = bitsOf(x) & 0x7FFFFFFFFFFFFFFFull;
    if (ax - 0x3C90000000000000ull >= 0x4080000000000000ull - 0x3C90000000000000ull) return expRare(x);
    int64_t k;
    const double kd = reduceIndex(x, k);
    // |k| < 2^17, so 2^(k >> 7) lies within 2^-739..2^739 and the scaled
    // evaluation stays far above the subnormals, flush-to-zero or not.
    double y;
    if (expFast(x, kd, k, pow2(static_cast<int>(k >> 7)), y)) return y;
    return expAccurateAt(x, k);
}
