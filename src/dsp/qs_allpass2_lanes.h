// The widths of vectors that the gliding block path of qs_allpass2_process can
// use. Every width gives the same bits; the wider one is used where the
// processor has it, chosen once when the module is loaded.
#pragma once

#include <cstdint>

#include "dsp/qs_allpass2.h"

enum class qs_allpass2_lanes { sse2, avx2 };

// True where the glide can run on AVX2 (the processor and the system support
// it, and this build carries that path).
bool qs_allpass2_avx2_usable();

// qs_allpass2_process with the glide on the given width (avx2 falls back to
// sse2 where qs_allpass2_avx2_usable() does not hold).
void qs_allpass2_process_on(qs_allpass2_control* c, qs_allpass2_memory* m, const float* x, float* y, int32_t n,
                            qs_allpass2_lanes lanes);

// The glide on AVX2 (qs_allpass2_avx2.cpp): motion has bit 2 set when the
// cutoff moves, bit 1 the prewarp frequency, bit 0 Q. Returns the number of
// samples filtered.
int32_t qs_allpass2_glide_avx2(int motion, qs_svf_control* c, qs_svf_memory* m, float prewarp_target, const float* x,
                               float* y, int32_t n);
