// Error-free transformations on doubles, for the fast evaluations of crExp and
// crLog. They use only rounded additions and multiplications (no fused
// multiply-add), so their results are the same on every IEEE double machine.
#pragma once

#include <cstdint>
#include <cstring>

namespace crmath {

inline uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline double doubleOf(uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

inline double absOf(double v) { return doubleOf(bitsOf(v) & 0x7FFFFFFFFFFFFFFFull); }

// 2^e for a normal result (-1022 <= e <= 1023).
inline double pow2(int e) { return doubleOf(static_cast<uint64_t>(e + 1023) << 52); }

// s + t == a + b exactly, s = a + b rounded. Needs |a| >= |b| or a == 0.
inline void fastTwoSum(double a, double b, double& s, double& t) {
    s = a + b;
    t = b - (s - a);
}

// s + t == a + b exactly, s = a + b rounded, for any a and b.
inline void twoSum(double a, double b, double& s, double& t) {
    s = a + b;
    const double bb = s - a;
    t = (a - (s - bb)) + (b - bb);
}

// Splits a into hi + lo with 26 and 27 significant bits (|a| < 2^995).
inline void split(double a, double& hi, double& lo) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

// p + e == a * b exactly, p = a * b rounded (no overflow or underflow).
inline void twoProd(double a, double b, double& p, double& e) {
    p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// True when hi + lo, known to lie within err of an exact value y, proves that
// y rounds to hi: hi is normal, hi == hi + lo rounded, err >= 0, and the
// interval [hi + lo - err, hi + lo + err] holds no midpoint between hi and
// a neighbour.
inline bool roundsToHi(double hi, double lo, double err) {
    const uint64_t b = bitsOf(hi) & 0x7FFFFFFFFFFFFFFFull;
    // Half the gap to the neighbour on lo's side: half an ulp, or a quarter
    // below a power of two, where the next double down is nearer.
    uint64_t halfBits = b - (static_cast<uint64_t>(53) << 52);  // ulp(hi) / 2
    if ((b & 0x000FFFFFFFFFFFFFull) == 0 && (bitsOf(hi) ^ bitsOf(lo)) >> 63 && lo != 0.0) {
        halfBits -= static_cast<uint64_t>(1) << 52;
    }
    const double half = doubleOf(halfBits & 0x7FF0000000000000ull);
    // The sum is rounded; the factor keeps the comparison on the safe side.
    return absOf(lo) + err < half * 0.999999;
}

}  // namespace crmath
