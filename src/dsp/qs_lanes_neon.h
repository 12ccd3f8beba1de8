// Four lanes of NEON (Advanced SIMD), which every AArch64 processor has: the
// lane primitives, and on them the fast approximations of
// qs_fastmath_lanes.inc, in the namespace qs_lanes_neon. The gliding block
// path of qs_allpass2_process uses them on AArch64 as it uses the SSE2 lanes
// on x86-64, and they give the same bits as those and as the scalar
// functions (the tests compare them).
//
// The exact-bits rules on NEON:
// - Products and sums are separate vmulq_f32 and vaddq_f32 (or vsubq_f32),
//   never vfmaq_f32, vfmsq_f32, vmlaq_f32 or vmlsq_f32, which fuse or may
//   fuse; the build's -ffp-contract=off keeps the compiler from fusing them
//   itself (cmake/flags.cmake), and the built module is checked for fused
//   instructions by disassembly (tests/module/check_module_so.sh).
// - vminq_f32 returns NaN for a NaN operand and orders -0 below +0; the
//   scalar minimum (and minps) returns the second operand unless a < b, so
//   lanes_min is a compare and a select.
// - vcvtq_s32_f32 saturates and gives 0 for NaN, where cvttps2dq gives the
//   integer indefinite (-2^31); lanes_truncate gives -2^31 there too.
//
// Only AArch64 builds have them (QS_LANES_NEON).
#pragma once

#include <cstdint>

#include "dsp/qs_fastmath.h"

#if defined(__aarch64__) || defined(_M_ARM64)
#define QS_LANES_NEON 1
#include <arm_neon.h>

namespace qs_lanes_neon {

#define QS_LANES_TARGET

using lanes = float32x4_t;
constexpr int32_t lane_count = 4;

// The three smoothers side by side (qs_allpass2_glide.inc): four floats.
using quad = float32x4_t;
inline quad quad_setr(float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    return vld1q_f32(v);
}
inline quad quad_set1(float a) { return vdupq_n_f32(a); }
inline quad quad_add(quad a, quad b) { return vaddq_f32(a, b); }
inline quad quad_sub(quad a, quad b) { return vsubq_f32(a, b); }
inline quad quad_mul(quad a, quad b) { return vmulq_f32(a, b); }

inline lanes lanes_set(float a) { return vdupq_n_f32(a); }
inline lanes lanes_bits(uint32_t b) { return vreinterpretq_f32_u32(vdupq_n_u32(b)); }
inline lanes lanes_load(const float* p) { return vld1q_f32(p); }
inline void lanes_store(float* p, lanes a) { vst1q_f32(p, a); }
inline lanes lanes_add(lanes a, lanes b) { return vaddq_f32(a, b); }
inline lanes lanes_sub(lanes a, lanes b) { return vsubq_f32(a, b); }
inline lanes lanes_mul(lanes a, lanes b) { return vmulq_f32(a, b); }
// a < b ? a : b per lane, as qs_fastmath_min (not vminq_f32: see above).
inline lanes lanes_min(lanes a, lanes b) { return vbslq_f32(vcltq_f32(a, b), a, b); }
inline lanes lanes_and(lanes a, lanes b) {
    return vreinterpretq_f32_u32(vandq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b)));
}
inline lanes lanes_or(lanes a, lanes b) {
    return vreinterpretq_f32_u32(vorrq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b)));
}
inline lanes lanes_xor(lanes a, lanes b) {
    return vreinterpretq_f32_u32(veorq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b)));
}
// ~a & b (vbicq(x, y) is x & ~y).
inline lanes lanes_andnot(lanes a, lanes b) {
    return vreinterpretq_f32_u32(vbicq_u32(vreinterpretq_u32_f32(b), vreinterpretq_u32_f32(a)));
}
inline lanes lanes_bits_sub(lanes a, lanes b) {
    return vreinterpretq_f32_u32(vsubq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b)));
}
inline lanes lanes_bits_gt(lanes a, lanes b) {
    return vreinterpretq_f32_u32(vcgtq_s32(vreinterpretq_s32_f32(a), vreinterpretq_s32_f32(b)));
}
inline lanes lanes_gt(lanes a, lanes b) { return vreinterpretq_f32_u32(vcgtq_f32(a, b)); }
inline lanes lanes_lt(lanes a, lanes b) { return vreinterpretq_f32_u32(vcltq_f32(a, b)); }
inline bool lanes_all(lanes m) { return vminvq_u32(vreinterpretq_u32_f32(m)) == 0xFFFFFFFFu; }
inline lanes lanes_select(lanes m, lanes a, lanes b) { return vbslq_f32(vreinterpretq_u32_f32(m), a, b); }
inline lanes lanes_sign_fill(lanes a) {
    return vreinterpretq_f32_s32(vshrq_n_s32(vreinterpretq_s32_f32(a), 31));
}
// Through a 32-bit integer, with -2^31 where x does not fit (|x| >= 2^31 or
// NaN), as cvttps2dq and cvtdq2ps give.
inline lanes lanes_truncate(lanes x) {
    const uint32x4_t fits = vcaltq_f32(x, vdupq_n_f32(2147483648.0f));
    const int32x4_t t = vbslq_s32(fits, vcvtq_s32_f32(x), vdupq_n_s32(INT32_MIN));
    return vcvtq_f32_s32(t);
}

// Bit i set where lane i of a <= that of b.
inline int lanes_le_bits(lanes a, lanes b) {
    const uint32_t weights[4] = {1, 2, 4, 8};
    return static_cast<int>(vaddvq_u32(vandq_u32(vcleq_f32(a, b), vld1q_u32(weights))));
}
// a's lanes below first, b's from first on.
inline lanes lanes_from_lane(lanes a, lanes b, int first) {
    const int32_t index[4] = {0, 1, 2, 3};
    const uint32x4_t from = vcgtq_s32(vld1q_s32(index), vdupq_n_s32(first - 1));
    return vbslq_f32(from, b, a);
}
// From four smoother steps (lanes 0 to 2 of each: cutoff, prewarp, Q) the
// three values sample by sample: the 4x4 transpose.
inline void lanes_columns(const quad* steps, lanes& cutoff, lanes& prewarp, lanes& q) {
    const float32x4_t t0 = vtrn1q_f32(steps[0], steps[1]);  // c0 c1 q0 q1
    const float32x4_t t1 = vtrn2q_f32(steps[0], steps[1]);  // p0 p1 .. ..
    const float32x4_t t2 = vtrn1q_f32(steps[2], steps[3]);  // c2 c3 q2 q3
    const float32x4_t t3 = vtrn2q_f32(steps[2], steps[3]);  // p2 p3 .. ..
    cutoff = vcombine_f32(vget_low_f32(t0), vget_low_f32(t2));
    prewarp = vcombine_f32(vget_low_f32(t1), vget_low_f32(t3));
    q = vcombine_f32(vget_high_f32(t0), vget_high_f32(t2));
}
// a moved up one lane, prev's last lane in lane 0.
inline lanes lanes_shift_in(lanes prev, lanes a) { return vextq_f32(prev, a, 3); }

#include "dsp/qs_fastmath_lanes.inc"

#undef QS_LANES_TARGET

}  // namespace qs_lanes_neon

#endif
