// Arguments of exp and ln with the bits of their correctly rounded results,
// found and checked with MPFR (cr_math_mpfr_test checks every row against it;
// cr_math_test checks crExp and crLog against the rows without MPFR, also on
// Windows). "Within 2^-n ulp" says how near the exact result lies to a
// midpoint between two doubles: the larger n, the more accuracy the argument
// needs. The rows found by tools/crmath/find_hard_cases.cpp come first, then
// constructed ones and the special values.
#pragma once

#include <cstdint>

namespace crcases {

struct Case {
    uint64_t arg;     // bits of the argument
    uint64_t result;  // bits of the correctly rounded result (any NaN for a NaN)
};

constexpr Case expCases[] = {
    // Found by search over 5 * 10^7 random arguments of each range.
    // Cutoff mapping range:
    {0x3FDD33EF11873AC6ull, 0x3FF9405EEAE6628Bull},  // exp(0x1.d33ef11873ac6p-2): within 2^-25.5 ulp
    {0x4015E3EB4082D690ull, 0x406DC25588EEE46Dull},  // exp(0x1.5e3eb4082d69p+2): within 2^-25.1 ulp
    {0x40172647E81C5B8Bull, 0x4074628981BF8BE6ull},  // exp(0x1.72647e81c5b8bp+2): within 2^-24.6 ulp
    {0x4013C32FB7F6B111ull, 0x40617B628429131Cull},  // exp(0x1.3c32fb7f6b111p+2): within 2^-24.3 ulp
    // Whole range:
    {0xC052F37077CCB960ull, 0x3918E77DED5E7636ull},  // exp(-0x1.2f37077ccb96p+6): within 2^-26.3 ulp
    {0xC07B30432E5A2A90ull, 0x18B52BB0B00A6354ull},  // exp(-0x1.b30432e5a2a9p+8): within 2^-25.5 ulp
    {0x408138B6AA8C45B2ull, 0x71A09B2C282F48C3ull},  // exp(0x1.138b6aa8c45b2p+9): within 2^-25.1 ulp
    // Next to 1, where e^x = 1 + x + x^2/2 lands right beside a midpoint.
    {0x3CA0000000000000ull, 0x3FF0000000000001ull},  // exp(0x1p-53): within 2^-55 ulp, above
    {0x3C9FFFFFFFFFFFFFull, 0x3FF0000000000000ull},  // exp(0x1.fffffffffffffp-54): within 2^-55 ulp, below
    {0xBC90000000000000ull, 0x3FF0000000000000ull},  // exp(-0x1p-54): within 2^-56 ulp, above
    {0xBC90000000000001ull, 0x3FEFFFFFFFFFFFFFull},  // exp(-0x1.0000000000001p-54): within 2^-53 ulp, below
    {0x3CB8000000000000ull, 0x3FF0000000000002ull},  // exp(0x1.8p-52): within 2^-51.8 ulp
    {0x3CC4000000000000ull, 0x3FF0000000000003ull},  // exp(0x1.4p-51): within 2^-50.4 ulp
    {0xBCA8000000000000ull, 0x3FEFFFFFFFFFFFFFull},  // exp(-0x1.8p-53): within 2^-52.8 ulp
    {0x3C8FFFFFFFFFFFFFull, 0x3FF0000000000000ull},  // exp(0x1.fffffffffffffp-55): the last argument taken as 1 at once
    // The ends of the range.
    {0x40862E42FEFA39EFull, 0x7FEFFFFFFFFFFF2Aull},  // exp(0x1.62e42fefa39efp+9): the largest finite result
    {0x40862E42FEFA39F0ull, 0x7FF0000000000000ull},  // exp(0x1.62e42fefa39f0p+9): overflows to +inf
    {0xC086232BDD7ABCD2ull, 0x001000000000007Cull},  // exp(-0x1.6232bdd7abcd2p+9): the smallest normal result
    {0xC086232BDD7ABCD3ull, 0x000FFFFFFFFFFE7Cull},  // exp(-0x1.6232bdd7abcd3p+9): the largest subnormal result
    {0xC0874385446D71C4ull, 0x0000000000000001ull},  // exp(-0x1.74385446d71c4p+9): 2^-1074, rounded up
    {0xC0874910D52D3051ull, 0x0000000000000001ull},  // exp(-0x1.74910d52d3051p+9): 2^-1074, from just above 2^-1075
    {0xC0874910D52D3052ull, 0x0000000000000000ull},  // exp(-0x1.74910d52d3052p+9): below 2^-1075, +0
    // Special values.
    {0x0000000000000000ull, 0x3FF0000000000000ull},  // exp(+0) = 1
    {0x8000000000000000ull, 0x3FF0000000000000ull},  // exp(-0) = 1
    {0x0000000000000001ull, 0x3FF0000000000000ull},  // exp(2^-1074) = 1
    {0x7FF0000000000000ull, 0x7FF0000000000000ull},  // exp(+inf) = +inf
    {0xFFF0000000000000ull, 0x0000000000000000ull},  // exp(-inf) = +0
    {0x7FF8000000000000ull, 0x7FF8000000000000ull},  // exp(NaN) = NaN
    {0xFFF4000000000000ull, 0x7FF8000000000000ull},  // exp(signalling NaN) = NaN
    {0x7FEFFFFFFFFFFFFFull, 0x7FF0000000000000ull},  // exp(max double) = +inf
    {0xFFEFFFFFFFFFFFFFull, 0x0000000000000000ull},  // exp(-max double) = +0
    // Cutoff mapping: ln 1000 (logRange) and the mapping's default argument.
    {0x401BA18A998FFFA0ull, 0x408F3FFFFFFFFFFEull},  // exp(logRange) = 999.9999999999998
    {0x400F4BD2B7AC1BAFull, 0x4048FFFFFFFFFFFFull},  // exp(logRange * 0.5663233347786729)
    {0x3FF0000000000000ull, 0x4005BF0A8B145769ull},  // exp(1) = e
    {0xBFF0000000000000ull, 0x3FD78B56362CEF38ull},  // exp(-1)
};

constexpr Case logCases[] = {
    // Found by search over 5 * 10^7 random arguments of each range.
    // Cutoff mapping range:
    {0x40722FDFFF5B8528ull, 0x4016B1749DB8E091ull},  // log(0x1.22fdfff5b8528p+8): within 2^-27.3 ulp
    {0x408431FF77A10B78ull, 0x4019E27E96C23E39ull},  // log(0x1.431ff77a10b78p+9): within 2^-25.5 ulp
    {0x408DA52C30D4881Bull, 0x401B6B8EA3AE7AE3ull},  // log(0x1.da52c30d4881bp+9): within 2^-25.2 ulp
    {0x408144F347661F8Aull, 0x401942386FACE70Full},  // log(0x1.144f347661f8ap+9): within 2^-25.1 ulp
    // Whole range:
    {0x1F46EF36FB2B7477ull, 0xC076A27EAAF6C48Full},  // log(0x1.6ef36fb2b7477p-523): within 2^-26.8 ulp
    {0x1FA601C6D156D982ull, 0xC076609CF8CDB40Cull},  // log(0x1.601c6d156d982p-517): within 2^-25.4 ulp
    {0x6076BC62BBD3788Aull, 0x40768C9B320D77F6ull},  // log(0x1.6bc62bbd3788ap+520): within 2^-25.2 ulp
    // Next to 1, where the result is smallest in magnitude.
    {0x3FF0000000000001ull, 0x3CAFFFFFFFFFFFFFull},  // log(1 + 2^-52)
    {0x3FEFFFFFFFFFFFFFull, 0xBCA0000000000000ull},  // log(1 - 2^-53)
    // Both sides of the switch at sqrt(2).
    {0x3FF6A09E667F3BCDull, 0x3FD62E42FEFA39F0ull},  // log(0x1.6a09e667f3bcdp+0)
    {0x3FF6A09E667F3BCEull, 0x3FD62E42FEFA39F3ull},  // log(0x1.6a09e667f3bcep+0)
    // The ends of the range.
    {0x0000000000000001ull, 0xC0874385446D71C3ull},  // log(2^-1074)
    {0x000FFFFFFFFFFFFFull, 0xC086232BDD7ABCD2ull},  // log(largest subnormal)
    {0x0010000000000000ull, 0xC086232BDD7ABCD2ull},  // log(2^-1022)
    {0x7FEFFFFFFFFFFFFFull, 0x40862E42FEFA39EFull},  // log(max double)
    {0x4000000000000000ull, 0x3FE62E42FEFA39EFull},  // log(2)
    {0x3FE0000000000000ull, 0xBFE62E42FEFA39EFull},  // log(0.5)
    // Cutoff mapping: plain over minValue at 1000 and 20000 Hz.
    {0x4049000000000000ull, 0x400F4BD2B7AC1BAFull},  // log(50)
    {0x408F400000000000ull, 0x401BA18A998FFFA0ull},  // log(1000) = logRange
    // Special values.
    {0x3FF0000000000000ull, 0x0000000000000000ull},  // log(1) = +0
    {0x0000000000000000ull, 0xFFF0000000000000ull},  // log(+0) = -inf
    {0x8000000000000000ull, 0xFFF0000000000000ull},  // log(-0) = -inf
    {0x7FF0000000000000ull, 0x7FF0000000000000ull},  // log(+inf) = +inf
    {0xFFF0000000000000ull, 0x7FF8000000000000ull},  // log(-inf) = NaN
    {0xBFF0000000000000ull, 0x7FF8000000000000ull},  // log(-1) = NaN
    {0x8000000000000001ull, 0x7FF8000000000000ull},  // log(-2^-1074) = NaN
    {0x7FF8000000000000ull, 0x7FF8000000000000ull},  // log(NaN) = NaN
    {0xFFF4000000000000ull, 0x7FF8000000000000ull},  // log(signalling NaN) = NaN
};

}  // namespace crcases
