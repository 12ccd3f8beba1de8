#include "vst3host/mxcsr.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define PHASECURL_HOST_HAVE_MXCSR 1
#endif

namespace host {

uint32_t mxcsrGet() {
#if defined(PHASECURL_HOST_HAVE_MXCSR)
    return _mm_getcsr();
#else
    return 0;
#endif
}

void mxcsrSet(uint32_t value) {
#if defined(PHASECURL_HOST_HAVE_MXCSR)
    _mm_setcsr(value);
#else
    (void)value;
#endif
}

uint32_t mxcsrWithFlushModes(uint32_t value, bool flushToZero, bool denormalsAreZero) {
    return (value & ~mxcsrFlushModes) | (flushToZero ? mxcsrFlushToZero : 0u) |
           (denormalsAreZero ? mxcsrDenormalsAreZero : 0u);
}

uint32_t mxcsrFlushing() {
    return mxcsrWithFlushModes(mxcsrGet(), true, true);
}

MxcsrScope::MxcsrScope(uint32_t value) : saved_(mxcsrGet()) {
    mxcsrSet(value);
}

MxcsrScope::~MxcsrScope() {
    mxcsrSet(saved_);
}

}  // namespace host
