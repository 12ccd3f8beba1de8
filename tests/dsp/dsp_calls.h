// Out-of-line entry points to the library's inline functions. They are
// compiled into each build of the library under test with that build's flags,
// so the tests exercise the arithmetic exactly as that build compiles it; the
// test sources themselves only compare results.
#pragma once

#include <cstdint>

#include "dsp/qs_allpass2.h"
#include "dsp/qs_smoother.h"
#include "dsp/qs_svf.h"

float call_reciprocal(float x);
float call_floor(float x);
float call_abs(float x);
float call_min(float a, float b);
float call_sin_turns(float x);
float call_cos_turns(float x);
float call_tan(float x);

float call_smoother_step_abs(const qs_smoother_control* c, float current, float target);
float call_smoother_step_rel(const qs_smoother_control* c, float current, float target);

float call_svf_prewarp_target(const qs_svf_control* c);
void call_svf_update(qs_svf_control* c, bool force);
qs_svf_outputs call_svf_tick(const qs_svf_control* c, qs_svf_memory* m, float x);

float call_allpass2_tick(qs_allpass2_control* c, qs_allpass2_memory* m, float x);

// The straightforward filter loop (per sample: coefficient update, then one
// tick), the reference that qs_allpass2_process must reproduce bit for bit.
void call_allpass2_process_per_sample(qs_allpass2_control* c, qs_allpass2_memory* m, const float* x, float* y,
                                      int32_t n);

// The lane forms over a group of values at a time: out[k] for in[k], k below
// the width. Four lanes of SSE2 on every x86-64 build and of NEON on every
// AArch64 build (call_x4_instruction_set() names which); eight of AVX2 where
// call_x8_usable() (the build has them and the processor runs them).
const char* call_x4_instruction_set();
void call_x4_reciprocal(const float* in, float* out);
void call_x4_floor(const float* in, float* out);
void call_x4_sin_turns(const float* in, float* out);
void call_x4_tan(const float* in, float* out);
bool call_x8_usable();
void call_x8_reciprocal(const float* in, float* out);
void call_x8_floor(const float* in, float* out);
void call_x8_sin_turns(const float* in, float* out);
void call_x8_tan(const float* in, float* out);
