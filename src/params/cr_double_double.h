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

// The double nearest an exact value y known to lie within err of hi + lo,
// when the bound settles it: hi + (lo - err) and hi + (lo + err) round to the
// same double, which is then the rounding of y as well. The bound must
// allow for the rounding of lo +- err: |y - (hi + lo)| <= err - 2^-53 (|lo| +
// err).
inline bool roundedSum(double hi, double lo, double err, double& result) {
    const double up = hi + (lo + err);
    const double down = hi + (lo - err);
    result = up;
    return up == down;
}

}  // namespace crmath
