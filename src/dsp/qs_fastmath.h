// Division-free float approximations used by the filter: reciprocal, floor,
// absolute value, minimum, sine, cosine and tangent. Each is an exact sequence
// of single-precision operations; the filter's output depends on them to the
// last bit, so none may be replaced by a library call or a hardware estimate.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t qs_fastmath_bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline float qs_fastmath_from_bits(uint32_t u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

constexpr uint32_t qs_fastmath_reciprocal_seed = 0x7EF0E840u;
constexpr float qs_fastmath_one_over_two_pi = 0x1.45F306p-3f;  // 0.15915494, bits 0x3E22F983
constexpr float qs_fastmath_half_pi = 0x1.921FB6p+0f;          // 1.5707964, bits 0x3FC90FDB
constexpr float qs_fastmath_sin_c2 = -0x1.D619C8p-5f;          // -0.05738534, bits 0xBD6B0CE4
constexpr float qs_fastmath_sin_c3 = 0x1.C5971Ep-4f;           // 0.11073982, bits 0x3DE2CB8F
constexpr float qs_fastmath_quarter_turn = 0.25f;
constexpr float qs_fastmath_one = 1.0f;

// About 1/x: a bit-trick seed refined by exactly two Newton steps.
inline float qs_fastmath_reciprocal(float x) {
    float r = qs_fastmath_from_bits(qs_fastmath_reciprocal_seed - qs_fastmath_bits(x));
    r = (r + r) - (x * r) * r;
    r = (r + r) - (x * r) * r;
    return r;
}

// The largest whole number not above x, by masking off the fraction bits.
inline float qs_fastmath_floor(float x) {
    const uint32_t b = qs_fastmath_bits(x);
    const int32_t e = static_cast<int32_t>((b >> 23) & 0xFFu);
    int32_t n = 150 - e;
    n = n < 0 ? 0 : (n > 23 ? 23 : n);
    const uint32_t mask = e < 127 ? 0x80000000u : (0xFFFFFFFFu << n);
    const float t = qs_fastmath_from_bits(b & mask);
    const bool below = (b & 0x80000000u) && (qs_fastmath_bits(x - t) & 0x80000000u);
    return below ? t - qs_fastmath_one : t;
}

inline float qs_fastmath_abs(float x) {
    return qs_fastmath_from_bits(qs_fastmath_bits(x) & 0x7FFFFFFFu);
}

// a if a < b, else b (so a NaN on either side gives b).
inline float qs_fastmath_min(float a, float b) {
    return a < b ? a : b;
}

// About sin(2 pi x), x in turns: fold into the first quadrant, then a cubic.
inline float qs_fastmath_sin_turns(float x) {
    const float f = x - qs_fastmath_floor(x);
    const float u = (f + f) - qs_fastmath_one;
    const float au = qs_fastmath_abs(u);
    const float a = qs_fastmath_abs((au + au) - qs_fastmath_one);
    const float s = qs_fastmath_half_pi - a * qs_fastmath_half_pi;
    const float p = s + (qs_fastmath_sin_c2 - qs_fastmath_sin_c3 * s) * (s * s);
    return (qs_fastmath_bits(u) & 0x80000000u) ? p : -p;
}

inline float qs_fastmath_cos_turns(float x) {
    return qs_fastmath_sin_turns(x + qs_fastmath_quarter_turn);
}

// About tan(x), x in radians.
inline float qs_fastmath_tan(float x) {
    const float y = x * qs_fastmath_one_over_two_pi;
    return qs_fastmath_sin_turns(y) * qs_fastmath_reciprocal(qs_fastmath_cos_turns(y));
}
