#include "dsp/dsp_calls.h"

#include "dsp/qs_fastmath.h"
#include "dsp/qs_fastmath_x4.h"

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
    for (int32_t i = 0; i < n; ++i) {
        qs_svf_do_update_coeffs(&c->svf_control, false);
        y[i] = qs_allpass2_tick(c, m, x[i]);
    }
}

void call_x4_reciprocal(const float* in, float* out) { qs_f4_store(out, qs_fastmath_x4_reciprocal(qs_f4_load(in))); }
void call_x4_floor(const float* in, float* out) { qs_f4_store(out, qs_fastmath_x4_floor(qs_f4_load(in))); }
void call_x4_sin_turns(const float* in, float* out) { qs_f4_store(out, qs_fastmath_x4_sin_turns(qs_f4_load(in))); }
void call_x4_tan(const float* in, float* out) { qs_f4_store(out, qs_fastmath_x4_tan(qs_f4_load(in))); }
