// Four-lane forms of the fast approximations, for computing coefficient
// trajectories ahead of the filter loop. Each lane performs exactly the
// single-precision operations of the scalar function in qs_fastmath.h, in the
// same order, so every lane's result has the same bits as the scalar result.
// On x86-64 the lanes are SSE2 registers; elsewhere they are plain arrays.
#pragma once

#include <cstdint>

#include "dsp/qs_fastmath.h"

#if defined(__SSE2__) || defined(_M_X64)
#define QS_FASTMATH_X4_SSE2 1
#include <emmintrin.h>

struct qs_f4 {
    __m128 v;
};

inline qs_f4 qs_f4_load(const float* p) { return {_mm_loadu_ps(p)}; }
inline void qs_f4_store(float* p, qs_f4 a) { _mm_storeu_ps(p, a.v); }
inline qs_f4 qs_f4_set(float a) { return {_mm_set1_ps(a)}; }
inline qs_f4 qs_f4_add(qs_f4 a, qs_f4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline qs_f4 qs_f4_sub(qs_f4 a, qs_f4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline qs_f4 qs_f4_mul(qs_f4 a, qs_f4 b) { return {_mm_mul_ps(a.v, b.v)}; }
// a < b ? a : b per lane, as qs_fastmath_min (minps returns its second operand
// when either is NaN).
inline qs_f4 qs_f4_min(qs_f4 a, qs_f4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline qs_f4 qs_fastmath_x4_reciprocal(qs_f4 x) {
    const __m128i seed = _mm_set1_epi32(static_cast<int32_t>(qs_fastmath_reciprocal_seed));
    __m128 r = _mm_castsi128_ps(_mm_sub_epi32(seed, _mm_castps_si128(x.v)));
    r = _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(x.v, r), r));
    r = _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(x.v, r), r));
    return {r};
}

// The truncation t of the scalar floor is formed through a 32-bit integer
// (exact while |x| < 2^23, where t then carries x's sign, so that -0.5 gives
// -0 as the mask does); from 2^23 on, and for infinities and NaNs, x has no
// fraction bits and t is x itself. The step below t is the scalar one.
inline qs_f4 qs_fastmath_x4_floor(qs_f4 x) {
    const __m128i bits = _mm_castps_si128(x.v);
    const __m128i sign = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
    const __m128i magnitude = _mm_andnot_si128(sign, bits);
    const __m128 whole = _mm_castsi128_ps(_mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x4AFFFFFF)));
    __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x.v));
    truncated = _mm_or_ps(truncated, _mm_castsi128_ps(_mm_and_si128(bits, sign)));
    const __m128 t = _mm_or_ps(_mm_and_ps(whole, x.v), _mm_andnot_ps(whole, truncated));
    const __m128 diff = _mm_sub_ps(x.v, t);
    const __m128 below = _mm_castsi128_ps(_mm_srai_epi32(_mm_and_si128(bits, _mm_castps_si128(diff)), 31));
    const __m128 stepped = _mm_sub_ps(t, _mm_set1_ps(qs_fastmath_one));
    return {_mm_or_ps(_mm_and_ps(below, stepped), _mm_andnot_ps(below, t))};
}

// Steps 2 to 6 of the sine in turns, from f = x - floor(x).
inline __m128 qs_fastmath_x4_sin_fold(__m128 f) {
    const __m128 one = _mm_set1_ps(qs_fastmath_one);
    const __m128 half_pi = _mm_set1_ps(qs_fastmath_half_pi);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x80000000u)));
    const __m128 u = _mm_sub_ps(_mm_add_ps(f, f), one);
    const __m128 au = _mm_and_ps(u, magnitude);
    const __m128 a = _mm_and_ps(_mm_sub_ps(_mm_add_ps(au, au), one), magnitude);
    const __m128 s = _mm_sub_ps(half_pi, _mm_mul_ps(a, half_pi));
    const __m128 poly = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(qs_fastmath_sin_c2), _mm_mul_ps(_mm_set1_ps(qs_fastmath_sin_c3), s)),
                                   _mm_mul_ps(s, s));
    const __m128 p = _mm_add_ps(s, poly);
    // p where u's sign bit is set, -p (p with its sign bit flipped) where it is clear.
    return _mm_xor_ps(p, _mm_andnot_ps(u, sign));
}

inline qs_f4 qs_fastmath_x4_sin_turns(qs_f4 x) {
    return {qs_fastmath_x4_sin_fold(_mm_sub_ps(x.v, qs_fastmath_x4_floor(x).v))};
}

// The tangent as the scalar one forms it. Where every lane's argument in turns
// lies strictly between 0 and 0.75 (the filter's arguments lie below 0.25),
// the floor of the sine's and of the cosine's argument is +0, and x - (+0) is
// x, so both take f as their argument itself and skip the floor.
inline qs_f4 qs_fastmath_x4_tan(qs_f4 x) {
    const __m128 y = _mm_mul_ps(x.v, _mm_set1_ps(qs_fastmath_one_over_two_pi));
    const __m128 cos_arg = _mm_add_ps(y, _mm_set1_ps(qs_fastmath_quarter_turn));
    const __m128 inside = _mm_and_ps(_mm_cmpgt_ps(y, _mm_setzero_ps()), _mm_cmplt_ps(y, _mm_set1_ps(0.75f)));
    __m128 sine;
    __m128 cosine;
    if (_mm_movemask_ps(inside) == 0xF) {
        sine = qs_fastmath_x4_sin_fold(y);
        cosine = qs_fastmath_x4_sin_fold(cos_arg);
    } else {
        sine = qs_fastmath_x4_sin_turns({y}).v;
        cosine = qs_fastmath_x4_sin_turns({cos_arg}).v;
    }
    return qs_f4_mul({sine}, qs_fastmath_x4_reciprocal({cosine}));
}

#else

struct qs_f4 {
    float v[4];
};

inline qs_f4 qs_f4_load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void qs_f4_store(float* p, qs_f4 a) {
    for (int k = 0; k < 4; ++k) p[k] = a.v[k];
}
inline qs_f4 qs_f4_set(float a) { return {{a, a, a, a}}; }
inline qs_f4 qs_f4_add(qs_f4 a, qs_f4 b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
inline qs_f4 qs_f4_sub(qs_f4 a, qs_f4 b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}}; }
inline qs_f4 qs_f4_mul(qs_f4 a, qs_f4 b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }
inline qs_f4 qs_f4_min(qs_f4 a, qs_f4 b) {
    qs_f4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = qs_fastmath_min(a.v[k], b.v[k]);
    return r;
}
inline qs_f4 qs_fastmath_x4_reciprocal(qs_f4 x) {
    qs_f4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = qs_fastmath_reciprocal(x.v[k]);
    return r;
}
inline qs_f4 qs_fastmath_x4_floor(qs_f4 x) {
    qs_f4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = qs_fastmath_floor(x.v[k]);
    return r;
}
inline qs_f4 qs_fastmath_x4_sin_turns(qs_f4 x) {
    qs_f4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = qs_fastmath_sin_turns(x.v[k]);
    return r;
}

inline qs_f4 qs_fastmath_x4_tan(qs_f4 x) {
    qs_f4 r;
    for (int k = 0; k < 4; ++k) r.v[k] = qs_fastmath_tan(x.v[k]);
    return r;
}

#endif
