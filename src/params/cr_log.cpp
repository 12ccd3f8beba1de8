// crLog: x = 2^e m with m in [sqrt(2)/2, sqrt(2)], i = round((m - 1) * 128),
// ln x = e ln2 - ln c_i + ln(1 + z), z = m c_i - 1 with |z| < 2^-7.5; m c_i is
// formed exactly, so z carries no error. The fast path evaluates the sum in
// double-double with an error below 2^-66 of the result and returns its
// rounding when the bound proves that correct (all but about one
// argument in 2500); otherwise the same steps run in 256-bit fixed point,
// whose error stays below 2^-160, and below 2^-130 of the result even next
// to 1, where |ln x| is smallest (about 2^-53).
#include "params/cr_math.h"

#include "params/cr_accurate.h"
#include "params/cr_double_double.h"
#include "params/cr_tables.h"
#include "params/cr_wide.h"

namespace crmath {
namespace {

// The fast path's error stays below 2^-74 in absolute terms where the table
// or the exponent contribute (results of at least 2^-8), and below 2^-67 of
// the result next to 1; the rounding test takes it as 2^-65 of the result
// plus 2^-72.
constexpr double fastRelativeBound = 0x1p-65;
constexpr double fastAbsoluteBound = 0x1p-72;

// The integer mantissa and exponent of a positive normal double: v = mant * 2^exp.
void decompose(double v, uint64_t& mant, int& exp) {
    const uint64_t b = bitsOf(v);
    mant = (b & 0x000FFFFFFFFFFFFFull) | (uint64_t{1} << 52);
    exp = static_cast<int>(b >> 52) - 1075;
}

// x = 2^e m for a positive finite x other than 1, with m in
// [sqrt(2)/2, sqrt(2)] and its table entry.
struct Reduced {
    double m;
    int e;
    const LogEntry* entry;
};

Reduced reduce(double x) {
    uint64_t b = bitsOf(x);
    int e = 0;
    if (b < 0x0010000000000000ull) {
        // Subnormal: shift the mantissa up to the implicit bit, in integers
        // (a multiplication would give 0 with denormals-are-zero set).
        const int shift = __builtin_clzll(b) - 11;
        b = ((b << shift) & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
        e = -shift;
    }
    e += static_cast<int>(b >> 52) - 1023;
    // m = 1 + mant / 2^52, halved above sqrt(2); i from the mantissa bits,
    // halves rounded up.
    const uint64_t mant = b & 0x000FFFFFFFFFFFFFull;
    double m;
    int i;
    if (mant > 0x6A09E667F3BCDull) {  // m above sqrt(2): (m/2 - 1) * 128 = mant / 2^46 - 64
        m = doubleOf(mant | 0x3FE0000000000000ull);
        ++e;
        i = static_cast<int>((mant + (uint64_t{1} << 45)) >> 46) - 64;
    } else {  // (m - 1) * 128 = mant / 2^45
        m = doubleOf(mant | 0x3FF0000000000000ull);
        i = static_cast<int>((mant + (uint64_t{1} << 44)) >> 45);
    }
    return Reduced{m, e, &logTable[i - logIndexMin]};
}

double logAccurateAt(double m, int e, const LogEntry& entry) {
    // z = m c - 1, exactly: the product of the two 53-bit mantissas has at
    // most 106 bits and lies within 2^-7 of 1.
    uint64_t mm, mc;
    int em, ec;
    decompose(m, mm, em);
    decompose(entry.c, mc, ec);
    const Wide product = wideFromScaled(static_cast<unsigned __int128>(mm) * mc, em + ec + 192);
    const Wide z = wideSub(product, Wide{{0, 0, 0, 1}});
    // ln(1 + z) = z (1 - z/2 + z^2/3 - ...), to the term z^20/20: the rest
    // stays below 2^-162.
    Wide s = logCoef[logCoefCount - 1];
    if ((logCoefCount - 1) % 2 == 0) s = wideNeg(s);  // the sign of z^n/n is (-1)^(n+1)
    for (int n = logCoefCount - 2; n >= 1; --n) {
        const Wide zs = wideMul(z, s);
        s = (n % 2) ? wideAdd(logCoef[n], zs) : wideSub(zs, logCoef[n]);
    }
    const Wide sum = wideAdd(wideAdd(wideMulInt(logLn2Wide, e), entry.wide), wideMul(z, s));
    return wideToDouble(sum, 0);
}

}  // namespace

double logAccurate(double x) {
    const Reduced r = reduce(x);
    return logAccurateAt(r.m, r.e, *r.entry);
}

}  // namespace crmath

double crLog(double x) {
    using namespace crmath;
    const uint64_t bx = bitsOf(x);
    if (bx - 0x0010000000000000ull >= 0x7FE0000000000000ull) {  // not a positive normal
        if ((bx & 0x7FFFFFFFFFFFFFFFull) == 0) return doubleOf(0xFFF0000000000000ull);  // -inf
        if (bx == 0x7FF0000000000000ull) return x;                                       // +inf
        if ((bx & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull) return x + x;          // NaN
        if (bx >> 63) return doubleOf(0x7FF8000000000000ull);  // negative: NaN
    }
    if (bx == 0x3FF0000000000000ull) return 0.0;
    const Reduced r = reduce(x);
    const double m = r.m;
    const int e = r.e;
    const LogEntry& entry = *r.entry;

    // z = m c - 1 as zh + zl, exactly: c has 26 significant bits, so with m
    // split into 26 and 27 bits both products are exact, and mh c - 1 is too,
    // as mh c lies within 2^-7 of 1.
    double zh, zl;
    {
        double mh, ml;
        split(m, mh, ml);
        twoSum(mh * entry.c - 1.0, ml * entry.c, zh, zl);
    }

    // ln(1 + z) = z - z^2/2 + z^3/3 - ... - z^12/12 as lh + ll. With zhh on
    // the grid of 2^-33 (26 bits, as |zh| < 2^-7), zhh^2 is exact and
    // zh^2 = zhh^2 + zhl (2 zhh + zhl) for zhl = zh - zhh.
    double lh, ll;
    {
        const double zhh = (zh + 0x1.8p19) - 0x1.8p19;
        const double zhl = zh - zhh;
        const double sq = zh * zh;
        // The tail z^3 (1/3 - z/4 + ... - z^9/12) in Estrin's scheme.
        const double z4 = sq * sq;
        const double tail =
            (zh * sq) *
            (((0x1.5555555555555p-2 - zh * 0x1p-2) + sq * (0x1.999999999999ap-3 - zh * 0x1.5555555555555p-3)) +
             z4 * (((0x1.2492492492492p-3 - zh * 0x1p-3) + sq * (0x1.c71c71c71c71cp-4 - zh * 0x1.999999999999ap-4)) +
                   z4 * (0x1.745d1745d1746p-4 - zh * 0x1.5555555555555p-4)));
        double a, c;
        fastTwoSum(zh, -0.5 * (zhh * zhh), a, c);
        const double lo = (((tail - zhl * (zhh + 0.5 * zhl)) - zh * zl) + zl) + c;
        fastTwoSum(a, lo, lh, ll);
    }

    // e ln2 - ln c + ln(1 + z); e * logLn2Hi is exact (|e| < 2^11, 42 bits).
    const double ed = static_cast<double>(e);
    double s1, t1, s2, t2;
    twoSum(ed * logLn2Hi, entry.hi, s1, t1);
    twoSum(s1, lh, s2, t2);
    const double lo = (((ed * logLn2Lo + entry.lo) + ll) + t1) + t2;

    double y;
    if (roundedSum(s2, lo, fastRelativeBound * absOf(s2) + fastAbsoluteBound, y)) return y;
    return logAccurateAt(m, e, entry);
}
