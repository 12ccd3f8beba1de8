// Eight lanes of AVX2: the lane primitives, and on them the fast
// approximations of qs_fastmath_lanes.inc, in the namespace qs_lanes_avx2.
// Every function carries the AVX2 instruction set by attribute
// (QS_LANES_AVX2_TARGET), so a translation unit that includes this header
// compiles nothing else for it, and runs them only where the processor has
// AVX2 (qs_allpass2_avx2_usable). There is no fused multiply-add.
//
// Only where QS_LANES_AVX2 is defined: x86-64 with GCC or clang, and not on
// Windows, where mingw-w64 does not align the stack to 32 bytes, which
// 256-bit spills need.
#pragma once

#include <cstdint>

#include "dsp/qs_fastmath.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define QS_LANES_AVX2 1
#define QS_LANES_AVX2_TARGET __attribute__((target("avx2")))
#include <immintrin.h>

namespace qs_lanes_avx2 {

#define QS_LANES_TARGET QS_LANES_AVX2_TARGET

using lanes = __m256;
constexpr int32_t lane_count = 8;

// The three smoothers side by side (qs_allpass2_glide.inc): four floats.
using quad = __m128;
QS_LANES_TARGET inline quad quad_setr(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
QS_LANES_TARGET inline quad quad_set1(float a) { return _mm_set1_ps(a); }
QS_LANES_TARGET inline quad quad_add(quad a, quad b) { return _mm_add_ps(a, b); }
QS_LANES_TARGET inline quad quad_sub(quad a, quad b) { return _mm_sub_ps(a, b); }
QS_LANES_TARGET inline quad quad_mul(quad a, quad b) { return _mm_mul_ps(a, b); }

QS_LANES_TARGET inline lanes lanes_set(float a) { return _mm256_set1_ps(a); }
QS_LANES_TARGET inline lanes lanes_bits(uint32_t b) {
    return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(b)));
}
QS_LANES_TARGET inline lanes lanes_load(const float* p) { return _mm256_loadu_ps(p); }
// p is 32-byte aligned.
QS_LANES_TARGET inline void lanes_store(float* p, lanes a) { _mm256_store_ps(p, a); }
QS_LANES_TARGET inline lanes lanes_add(lanes a, lanes b) { return _mm256_add_ps(a, b); }
QS_LANES_TARGET inline lanes lanes_sub(lanes a, lanes b) { return _mm256_sub_ps(a, b); }
QS_LANES_TARGET inline lanes lanes_mul(lanes a, lanes b) { return _mm256_mul_ps(a, b); }
// a < b ? a : b per lane, as qs_fastmath_min (vminps returns its second
// operand when either is NaN).
QS_LANES_TARGET inline lanes lanes_min(lanes a, lanes b) { return _mm256_min_ps(a, b); }
QS_LANES_TARGET inline lanes lanes_and(lanes a, lanes b) { return _mm256_and_ps(a, b); }
QS_LANES_TARGET inline lanes lanes_or(lanes a, lanes b) { return _mm256_or_ps(a, b); }
QS_LANES_TARGET inline lanes lanes_xor(lanes a, lanes b) { return _mm256_xor_ps(a, b); }
QS_LANES_TARGET inline lanes lanes_andnot(lanes a, lanes b) { return _mm256_andnot_ps(a, b); }
QS_LANES_TARGET inline lanes lanes_bits_sub(lanes a, lanes b) {
    return _mm256_castsi256_ps(_mm256_sub_epi32(_mm256_castps_si256(a), _mm256_castps_si256(b)));
}
QS_LANES_TARGET inline lanes lanes_bits_gt(lanes a, lanes b) {
    return _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_castps_si256(a), _mm256_castps_si256(b)));
}
QS_LANES_TARGET inline lanes lanes_gt(lanes a, lanes b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
QS_LANES_TARGET inline lanes lanes_lt(lanes a, lanes b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
QS_LANES_TARGET inline bool lanes_all(lanes m) { return _mm256_movemask_ps(m) == 0xFF; }
QS_LANES_TARGET inline lanes lanes_select(lanes m, lanes a, lanes b) { return _mm256_blendv_ps(b, a, m); }
QS_LANES_TARGET inline lanes lanes_sign_fill(lanes a) {
    return _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(a), 31));
}
QS_LANES_TARGET inline lanes lanes_truncate(lanes x) { return _mm256_cvtepi32_ps(_mm256_cvttps_epi32(x)); }

// Bit i set where lane i of a <= that of b.
QS_LANES_TARGET inline int lanes_le_bits(lanes a, lanes b) {
    return _mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_LE_OS));
}
// a's lanes below first, b's from first on.
QS_LANES_TARGET inline lanes lanes_from_lane(lanes a, lanes b, int first) {
    const __m256i from = _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(first - 1));
    return lanes_select(_mm256_castsi256_ps(from), b, a);
}
// From eight smoother steps (lanes 0 to 2 of each: cutoff, prewarp, Q) the
// three values sample by sample.
QS_LANES_TARGET inline void lanes_columns(const quad* steps, lanes& cutoff, lanes& prewarp, lanes& q) {
    __m128 a0 = steps[0], a1 = steps[1], a2 = steps[2], a3 = steps[3];
    __m128 b0 = steps[4], b1 = steps[5], b2 = steps[6], b3 = steps[7];
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    cutoff = _mm256_set_m128(b0, a0);
    prewarp = _mm256_set_m128(b1, a1);
    q = _mm256_set_m128(b2, a2);
}
// a moved up one lane, prev's last lane in lane 0.
QS_LANES_TARGET inline lanes lanes_shift_in(lanes prev, lanes a) {
    const __m256i rotate = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    return _mm256_blend_ps(_mm256_permutevar8x32_ps(a, rotate), _mm256_permutevar8x32_ps(prev, rotate), 1);
}

#include "dsp/qs_fastmath_lanes.inc"

#undef QS_LANES_TARGET

}  // namespace qs_lanes_avx2

#endif
