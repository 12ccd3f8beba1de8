/*
 * Forwards scalar calls to the library's inline fastmath, smoother, filter and allpass functions,
 * and wraps the lane forms as load, compute, store over plain float arrays. The preprocessor picks
 * the four-lane set once through a namespace alias, so one set of x4 bodies serves both
 * processors. The eight-lane wrappers are either real or empty stubs, and callers must ask
 * call_x8_usable() before using them. Nothing here keeps state: control and memory structs belong
 * to the caller and carry over from call to call.
 */
#include "dsp/dsp_calls.h"

#include <cstring>

#include "dsp/qs_allpass2_lanes.h"
#include "dsp/qs_fastmath.h"
#include "dsp/qs_lanes_avx2.h"
#include "dsp/qs_lanes_neon.h"
#include "dsp/qs_lanes_sse2.h"

// The four lanes of this processor: SSE2 on x86-64, NEON on AArch64.
#if defined(QS_LANES_SSE2)
namespace qs_lanes_four = qs_lanes_sse2;
// Defined in the same branch as the alias, so the reported name cannot drift from the lanes in
// use. With neither macro set, the alias is undeclared and the x4 bodies do not compile.
const char* call_x4_instruction_set() { return "SSE2"; }
#elif defined(QS_LANES_NEON)
namespace qs_lanes_four = qs_lanes_neon;
const char* call_x4_instruction_set() { return "NEON"; }
#endif

float call_reciprocal(float x) { return qs_fastmath_reciprocal(x); }
float call_floor(float x) { return qs_fastmath_floor(x); }
float call_abs(float x) { return qs_fastmath_abs(x); }
float call_min(float a, float b) { return qs_fastmath_min(a, b); }
float call_sin_turns(float x) { return qs_fastmath_sin_turns(x); }
float call_cos_turns(float x) { return qs_fastmath_cos_turns(x); }
float call_tan(float x) { return qs_fastmath_tan(x); }

float call_smoother_step_abs(const qs_smoother_control* c, float current, float target) {
    return qs_smoother_step_abs(c, current, target);
}

float call_smoother_step_rel(const qs_smoother_control* c, float current, float target) {
    return qs_smoother_step_rel(c, current, target);
}

float call_svf_prewarp_target(const qs_svf_control* c) { return qs_svf_prewarp_target(c); }
void call_svf_update(qs_svf_control* c, bool force) { qs_svf_do_update_coeffs(c, force); }
qs_svf_outputs call_svf_tick(const qs_svf_control* c, qs_svf_memory* m, float x) { return qs_svf_tick(c, m, x); }

float call_allpass2_tick(qs_allpass2_control* c, qs_allpass2_memory* m, float x) {
    return qs_allpass2_tick(c, m, x);
}

void call_allpass2_process_per_sample(qs_allpass2_control* c, qs_allpass2_memory* m, const float* x, float* y,
                                      int32_t n) {
    // The update comes before the tick, so each sample is filtered with coefficients already moved
    // on for it. x[i] is read before y[i] is written, so x and y may be the same buffer; n of zero
    // or less does nothing.
    for (int32_t i = 0; i < n; ++i) {
        qs_svf_do_update_coeffs(&c->svf_control, false);
        y[i] = qs_allpass2_tick(c, m, x[i]);
    }
}

void call_x4_reciprocal(const float* in, float* out) {
    using namespace qs_lanes_four;
    // Stores straight into out, unlike the eight-lane wrappers, so any alignment lanes_store
    // demands falls on the caller.
    lanes_store(out, lanes_reciprocal(lanes_load(in)));
}
void call_x4_floor(const float* in, float* out) {
    using namespace qs_lanes_four;
    lanes_store(out, lanes_floor(lanes_load(in)));
}
void call_x4_sin_turns(const float* in, float* out) {
    using namespace qs_lanes_four;
    lanes_store(out, lanes_sin_turns(lanes_load(in)));
}
void call_x4_tan(const float* in, float* out) {
    using namespace qs_lanes_four;
    lanes_store(out, lanes_tan(lanes_load(in)));
}

#if defined(QS_LANES_AVX2)
namespace {
// lanes_store of eight lanes needs a 32-byte aligned target.
QS_LANES_AVX2_TARGET void store8(float* out, qs_lanes_avx2::lanes a) {
    // The aligned local takes the store, and memcpy then moves its 32 bytes to out, which may have
    // any float alignment.
    alignas(32) float r[8];
    qs_lanes_avx2::lanes_store(r, a);
    std::memcpy(out, r, sizeof r);
}
}  // namespace

// The x8 wrappers below do not repeat this check themselves.
bool call_x8_usable() { return qs_allpass2_avx2_usable(); }
QS_LANES_AVX2_TARGET void call_x8_reciprocal(const float* in, float* out) {
    using namespace qs_lanes_avx2;
    store8(out, lanes_reciprocal(lanes_load(in)));
}
QS_LANES_AVX2_TARGET void call_x8_floor(const float* in, float* out) {
    using namespace qs_lanes_avx2;
    store8(out, lanes_floor(lanes_load(in)));
}
QS_LANES_AVX2_TARGET void call_x8_sin_turns(const float* in, float* out) {
    using namespace qs_lanes_avx2;
    store8(out, lanes_sin_turns(lanes_load(in)));
}
QS_LANES_AVX2_TARGET void call_x8_tan(const float* in, float* out) {
    using namespace qs_lanes_avx2;
    store8(out, lanes_tan(lanes_load(in)));
}
#else
bool call_x8_usable() { return false; }
// Never called where call_x8_usable() is false.
void call_x8_reciprocal(const float*, float*) {}
// The stubs let callers link in every build; they leave out unwritten.
void call_x8_floor(const float*, float*) {}
void call_x8_sin_turns(const float*, float*) {}
void call_x8_tan(const float*, float*) {}
#endif
