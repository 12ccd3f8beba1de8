// Four lanes of SSE2, which every x86-64 processor has: the lane primitives,
// and on them the fast approximations of qs_fastmath_lanes.inc, in the
// namespace qs_lanes_sse2. The gliding block path of qs_allpass2_process uses
// them to form coefficient trajectories ahead of the filter loop.
//
// Only x86-64 builds have them (QS_LANES_SSE2); AArch64 has the same four
// lanes on NEON (qs_lanes_neon.h); other processors take the per-sample loop,
// which needs none.
#pragma once

#include <cstdint>

#include "dsp/qs_fastmath.h"

#if defined(__SSE2__) || defined(_M_X64)
#define QS_LANES_SSE2 1
#include <emmintrin.h>

namespace qs_lanes_sse2 {

#define QS_LANES_TARGET

using lanes = __m128;
constexpr int32_t lane_count = 4;

// The three smoothers side by side (qs_allpass2_glide.inc): four floats.
using quad = __m128;
inline quad quad_setr(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
inline quad quad_set1(float a) { return _mm_set1_ps(a); }
inline quad quad_add(quad a, quad b) { return _mm_add_ps(a, b); }
inline quad quad_sub(quad a, quad b) { return _mm_sub_ps(a, b); }
inline quad quad_mul(quad a, quad b) { return _mm_mul_ps(a, b); }

inline lanes lanes_set(float a) { return _mm_set1_ps(a); }
inline lanes lanes_bits(uint32_t b) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(b))); }
inline lanes lanes_load(const float* p) { return _mm_loadu_ps(p); }
inline void lanes_store(float* p, lanes a) { _mm_storeu_ps(p, a); }
inline lanes lanes_add(lanes a, lanes b) { return _mm_add_ps(a, b); }
inline lanes lanes_sub(lanes a, lanes b) { return _mm_sub_ps(a, b); }
inline lanes lanes_mul(lanes a, lanes b) { return _mm_mul_ps(a, b); }
// a < b ? a : b per lane, as qs_fastmath_min (minps returns its second operand
// when either is NaN).
inline lanes lanes_min(lanes a, lanes b) { return _mm_min_ps(a, b); }
inline lanes lanes_and(lanes a, lanes b) { return _mm_and_ps(a, b); }
inline lanes lanes_or(lanes a, lanes b) { return _mm_or_ps(a, b); }
inline lanes lanes_xor(lanes a, lanes b) { return _mm_xor_ps(a, b); }
inline lanes lanes_andnot(lanes a, lanes b) { return _mm_andnot_ps(a, b); }
inline lanes lanes_bits_sub(lanes a, lanes b) {
    return _mm_castsi128_ps(_mm_sub_epi32(_mm_castps_si128(a), _mm_castps_si128(b)));
}
inline lanes lanes_bits_gt(lanes a, lanes b) {
    return _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_castps_si128(a), _mm_castps_si128(b)));
}
inline lanes lanes_gt(lanes a, lanes b) { return _mm_cmpgt_ps(a, b); }
inline lanes lanes_lt(lanes a, lanes b) { return _mm_cmplt_ps(a, b); }
inline bool lanes_all(lanes m) { return _mm_movemask_ps(m) == 0xF; }
inline lanes lanes_select(lanes m, lanes a, lanes b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
inline lanes lanes_sign_fill(lanes a) { return _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(a), 31)); }
inline lanes lanes_truncate(lanes x) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(x)); }

// Bit i set where lane i of a <= that of b.
inline int lanes_le_bits(lanes a, lanes b) { return _mm_movemask_ps(_mm_cmple_ps(a, b)); }
// a's lanes below first, b's from first on.
inline lanes lanes_from_lane(lanes a, lanes b, int first) {
    const __m128 from = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(first - 1)));
    return lanes_select(from, b, a);
}
// From four smoother steps (lanes 0 to 2 of each: cutoff, prewarp, Q) the
// three values sample by sample.
inline void lanes_columns(const quad* steps, lanes& cutoff, lanes& prewarp, lanes& q) {
    __m128 r0 = steps[0];
    __m128 r1 = steps[1];
    __m128 r2 = steps[2];
    __m128 r3 = steps[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    cutoff = r0;
    prewarp = r1;
    q = r2;
}
// a moved up one lane, prev's last lane in lane 0.
inline lanes lanes_shift_in(lanes prev, lanes a) {
    return _mm_castsi128_ps(
        _mm_or_si128(_mm_slli_si128(_mm_castps_si128(a), 4), _mm_srli_si128(_mm_castps_si128(prev), 12)));
}

#include "dsp/qs_fastmath_lanes.inc"

#undef QS_LANES_TARGET

}  // namespace qs_lanes_sse2

#endif
