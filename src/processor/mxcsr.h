// The SSE control and status register of x86-64: flush-to-zero (bit 15) and
// denormals-are-zero (bit 6). Other processors have no such register here;
// the reads give 0 and the writes do nothing.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define PHASECURL_HAVE_MXCSR 1
#endif

constexpr uint32_t mxcsrFlushToZero = 0x8000;
constexpr uint32_t mxcsrDenormalsAreZero = 0x40;

inline uint32_t mxcsrRead() {
#if defined(PHASECURL_HAVE_MXCSR)
    return _mm_getcsr();
#else
    return 0;
#endif
}

inline void mxcsrWrite(uint32_t value) {
#if defined(PHASECURL_HAVE_MXCSR)
    _mm_setcsr(value);
#else
    (void)value;
#endif
}

// Sets FTZ, then DAZ, each in its own read-modify-write; returns the FTZ and
// DAZ bits as they were, for mxcsrRestore.
inline uint32_t mxcsrEnterFlushToZero() {
    const uint32_t before = mxcsrRead();
    mxcsrWrite(before | mxcsrFlushToZero);
    mxcsrWrite(mxcsrRead() | mxcsrDenormalsAreZero);
    return before & (mxcsrFlushToZero | mxcsrDenormalsAreZero);
}

// Puts back the remembered FTZ bit, then the DAZ bit, each in its own
// read-modify-write; every other bit (the exception flags raised meanwhile
// included) stays as it is now.
inline void mxcsrRestore(uint32_t saved) {
    mxcsrWrite((mxcsrRead() & ~mxcsrFlushToZero) | (saved & mxcsrFlushToZero));
    mxcsrWrite((mxcsrRead() & ~mxcsrDenormalsAreZero) | (saved & mxcsrDenormalsAreZero));
}
