// The widths of vectors that the gliding block path of qs_allpass2_process can
// use. Every width gives the same bits; the wider one is used where the
// processor has it, chosen once when the module is loaded. x86-64 has sse2
// and avx2, AArch64 neon (four lanes, as sse2).
#pragma once

#include <cstdint>

#include "dsp/qs_allpass2.h"

enum class qs_allpass2_lanes { sse2, avx2, neon };

// The four lanes that every processor of the build has: neon on AArch64, sse2
// elsewhere (where other processors, which have no lanes, take the per-sample
// loop whatever is asked).
#if defined(__aarch64__) || defined(_M_ARM64)
constexpr qs_allpass2_lanes qs_allpass2_lanes_base = qs_allpass2_lanes::neon;
#else
constexpr qs_allpass2_lanes qs_allpass2_lanes_base = qs_allpass2_lanes::sse2;
#endif

// True where the glide can run on AVX2 (the processor and the system support
// it, and this build carries that path).
bool qs_allpass2_avx2_usable();

// qs_allpass2_process with the glide on the given width (avx2 falls back to
// sse2 where qs_allpass2_avx2_usable() does not hold; on AArch64 every width
// is neon).
void qs_allpass2_process_on(qs_allpass2_control* c, qs_allpass2_memory* m, const float* x, float* y, int32_t n,
                            qs_allpass2_lanes lanes);

// The glide on AVX2 (qs_allpass2_avx2.cpp): motion has bit 2 set when the
// cutoff moves, bit 1 the prewarp frequency, bit 0 Q. Returns the number of
// samples filtered.
int32_t qs_allpass2_glide_avx2(int motion, qs_svf_control* c, qs_svf_memory* m, float prewarp_target, const float* x,
                               float* y, int32_t n);
