// The gliding block path on eight lanes of AVX2, for processors that have it.
// Only the functions of qs_lanes_avx2.h and those below carry the AVX2
// instruction set (by attribute), so nothing that other translation units
// share is compiled for it, and the rest of the module runs on any x86-64
// processor. Where qs_lanes_avx2.h has no AVX2 (Windows among them) the glide
// stays on SSE2.
#include "dsp/qs_allpass2_lanes.h"
#include "dsp/qs_lanes_avx2.h"

#if defined(QS_LANES_AVX2)

#include "dsp/qs_svf.h"

namespace qs_glide_avx2 {
namespace {

using namespace qs_lanes_avx2;

#define QS_LANES_TARGET QS_LANES_AVX2_TARGET
#include "dsp/qs_allpass2_glide.inc"
#undef QS_LANES_TARGET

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
