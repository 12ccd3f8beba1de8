// The gliding block path on eight lanes of AVX2, for processors that have it.
// Only the functions below carry the AVX2 instruction set (by attribute), so
// nothing that other translation units share is compiled for it, and the rest
// of the module runs on any x86-64 processor. Each lane does the scalar
// operations of qs_fastmath; there is no fused multiply-add.
//
// Not on Windows: mingw-w64 does not align the stack to 32 bytes, which
// 256-bit spills need; there the glide stays on SSE2.
#include "dsp/qs_allpass2_lanes.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define QS_ALLPASS2_HAVE_AVX2 1
#endif

#if defined(QS_ALLPASS2_HAVE_AVX2)

#include <immintrin.h>

#include "dsp/qs_fastmath.h"
#include "dsp/qs_svf.h"

namespace qs_glide_avx2 {
namespace {

#define QS_GLIDE_TARGET __attribute__((target("avx2")))
using lanes = __m256;
constexpr int32_t lane_count = 8;

QS_GLIDE_TARGET inline lanes lanes_set(float a) { return _mm256_set1_ps(a); }
QS_GLIDE_TARGET inline void lanes_store(float* p, lanes a) { _mm256_store_ps(p, a); }
QS_GLIDE_TARGET inline lanes lanes_add(lanes a, lanes b) { return _mm256_add_ps(a, b); }
QS_GLIDE_TARGET inline lanes lanes_sub(lanes a, lanes b) { return _mm256_sub_ps(a, b); }
QS_GLIDE_TARGET inline lanes lanes_mul(lanes a, lanes b) { return _mm256_mul_ps(a, b); }
QS_GLIDE_TARGET inline int lanes_le_bits(lanes a, lanes b) { return _mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_LE_OS)); }
QS_GLIDE_TARGET inline lanes lanes_from_lane(lanes a, lanes b, int first) {
    const __m256i from = _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(first - 1));
    return _mm256_blendv_ps(a, b, _mm256_castsi256_ps(from));
}
// a < b ? a : b per lane, as qs_fastmath_min (vminps returns its second
// operand when either is NaN).
QS_GLIDE_TARGET inline lanes lanes_min(lanes a, lanes b) { return _mm256_min_ps(a, b); }

QS_GLIDE_TARGET inline lanes lanes_reciprocal(lanes x) {
    const __m256i seed = _mm256_set1_epi32(static_cast<int32_t>(qs_fastmath_reciprocal_seed));
    __m256 r = _mm256_castsi256_ps(_mm256_sub_epi32(seed, _mm256_castps_si256(x)));
    r = _mm256_sub_ps(_mm256_add_ps(r, r), _mm256_mul_ps(_mm256_mul_ps(x, r), r));
    r = _mm256_sub_ps(_mm256_add_ps(r, r), _mm256_mul_ps(_mm256_mul_ps(x, r), r));
    return r;
}

// As qs_fastmath_x4_floor: the truncation through a 32-bit integer below 2^23
// (with x's sign, so that -0.5 gives -0), x itself from there on.
QS_GLIDE_TARGET inline lanes lanes_floor(lanes x) {
    const __m256i bits = _mm256_castps_si256(x);
    const __m256i sign = _mm256_set1_epi32(static_cast<int32_t>(0x80000000u));
    const __m256i magnitude = _mm256_andnot_si256(sign, bits);
    const __m256 whole = _mm256_castsi256_ps(_mm256_cmpgt_epi32(magnitude, _mm256_set1_epi32(0x4AFFFFFF)));
    __m256 truncated = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(x));
    truncated = _mm256_or_ps(truncated, _mm256_castsi256_ps(_mm256_and_si256(bits, sign)));
    const __m256 t = _mm256_blendv_ps(truncated, x, whole);
    const __m256 diff = _mm256_sub_ps(x, t);
    const __m256 below = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_and_si256(bits, _mm256_castps_si256(diff)), 31));
    return _mm256_blendv_ps(t, _mm256_sub_ps(t, _mm256_set1_ps(qs_fastmath_one)), below);
}

// Steps 2 to 6 of the sine in turns, from f = x - floor(x).
QS_GLIDE_TARGET inline lanes lanes_sin_fold(lanes f) {
    const __m256 one = _mm256_set1_ps(qs_fastmath_one);
    const __m256 half_pi = _mm256_set1_ps(qs_fastmath_half_pi);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 sign = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(0x80000000u)));
    const __m256 u = _mm256_sub_ps(_mm256_add_ps(f, f), one);
    const __m256 au = _mm256_and_ps(u, magnitude);
    const __m256 a = _mm256_and_ps(_mm256_sub_ps(_mm256_add_ps(au, au), one), magnitude);
    const __m256 s = _mm256_sub_ps(half_pi, _mm256_mul_ps(a, half_pi));
    const __m256 poly = _mm256_mul_ps(
        _mm256_sub_ps(_mm256_set1_ps(qs_fastmath_sin_c2), _mm256_mul_ps(_mm256_set1_ps(qs_fastmath_sin_c3), s)),
        _mm256_mul_ps(s, s));
    const __m256 p = _mm256_add_ps(s, poly);
    // p where u's sign bit is set, -p where it is clear.
    return _mm256_xor_ps(p, _mm256_andnot_ps(u, sign));
}

// As qs_fastmath_x4_tan, with the same skip of the floor where every lane's
// argument in turns lies strictly between 0 and 0.75.
QS_GLIDE_TARGET inline lanes lanes_tan(lanes x) {
    const __m256 y = _mm256_mul_ps(x, _mm256_set1_ps(qs_fastmath_one_over_two_pi));
    const __m256 cos_arg = _mm256_add_ps(y, _mm256_set1_ps(qs_fastmath_quarter_turn));
    const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(y, _mm256_setzero_ps(), _CMP_GT_OQ),
                                        _mm256_cmp_ps(y, _mm256_set1_ps(0.75f), _CMP_LT_OQ));
    __m256 sine;
    __m256 cosine;
    if (_mm256_movemask_ps(inside) == 0xFF) {
        sine = lanes_sin_fold(y);
        cosine = lanes_sin_fold(cos_arg);
    } else {
        sine = lanes_sin_fold(_mm256_sub_ps(y, lanes_floor(y)));
        cosine = lanes_sin_fold(_mm256_sub_ps(cos_arg, lanes_floor(cos_arg)));
    }
    return _mm256_mul_ps(sine, lanes_reciprocal(cosine));
}

QS_GLIDE_TARGET inline void lanes_columns(const __m128* steps, lanes& cutoff, lanes& prewarp, lanes& q) {
    __m128 a0 = steps[0], a1 = steps[1], a2 = steps[2], a3 = steps[3];
    __m128 b0 = steps[4], b1 = steps[5], b2 = steps[6], b3 = steps[7];
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    cutoff = _mm256_set_m128(b0, a0);
    prewarp = _mm256_set_m128(b1, a1);
    q = _mm256_set_m128(b2, a2);
}

QS_GLIDE_TARGET inline lanes lanes_shift_in(lanes prev, lanes a) {
    const __m256i rotate = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    return _mm256_blend_ps(_mm256_permutevar8x32_ps(a, rotate), _mm256_permutevar8x32_ps(prev, rotate), 1);
}

#include "dsp/qs_allpass2_glide.inc"
#undef QS_GLIDE_TARGET

}  // namespace
}  // namespace qs_glide_avx2

bool qs_allpass2_avx2_usable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

int32_t qs_allpass2_glide_avx2(int motion, qs_svf_control* c, qs_svf_memory* m, float prewarp_target, const float* x,
                               float* y, int32_t n) {
    return qs_glide_avx2::glide(motion, c, m, prewarp_target, x, y, n);
}

#else

bool qs_allpass2_avx2_usable() {
    return false;
}

// Never called where qs_allpass2_avx2_usable() is false.
int32_t qs_allpass2_glide_avx2(int, qs_svf_control*, qs_svf_memory*, float, const float*, float*, int32_t) {
    return 0;
}

#endif
