// 256-bit two's complement fixed point with 192 fraction bits, for the
// accurate evaluations of crExp and crLog: a value is the signed integer
// w[3]:w[2]:w[1]:w[0] divided by 2^192, so it lies in [-2^63, 2^63) with a
// resolution of 2^-192. Only integer arithmetic, so the results are the same
// on every platform.
#pragma once

#include <cstdint>

namespace crmath {

struct Wide {
    uint64_t w[4];  // least significant limb first
};

Wide wideAdd(const Wide& a, const Wide& b);
Wide wideSub(const Wide& a, const Wide& b);
Wide wideNeg(const Wide& a);
// a * b rounded to nearest 2^-192 (the product must lie in the range).
Wide wideMul(const Wide& a, const Wide& b);
// a * k exactly (the product must lie in the range).
Wide wideMulInt(const Wide& a, int64_t k);
// The integer m * 2^shift, exactly; 0 <= shift and m * 2^shift < 2^255.
Wide wideFromScaled(unsigned __int128 m, int shift);
// A double whose value is a multiple of 2^-192 and below 2^63 in magnitude,
// exactly.
Wide wideFromDouble(double v);
// The double nearest v * 2^scale, with subnormal results rounded at 2^-1074,
// overflow giving an infinity and results below 2^-1075 giving a zero, each
// with v's sign.
double wideToDouble(const Wide& v, int scale);

}  // namespace crmath
