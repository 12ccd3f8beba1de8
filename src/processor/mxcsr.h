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

constexpr uint32_t mxcsrFlushModes = mxcsrFlushToZero | mxcsrDenormalsAreZero;

// Sets FTZ and DAZ, leaving every other bit as it is; returns the FTZ and DAZ
// bits as they were, for mxcsrRestore. Nothing runs between the read and the
// write, so one write of both bits gives the same register as setting them in
// turn. A register that has both already is not written, so hosts that run
// with FTZ and DAZ set pay only for the read.
inline uint32_t mxcsrEnterFlushToZero() {
    const uint32_t before = mxcsrRead();
    const uint32_t wanted = before | mxcsrFlushModes;
    if (wanted != before) mxcsrWrite(wanted);
    return before & mxcsrFlushModes;
}

// Puts back the remembered FTZ and DAZ bits; every other bit (the exception
// flags raised meanwhile included) stays as it is now. The register is read
// afresh, since what ran in between may have changed it, and written only
// when that changes it.
inline void mxcsrRestore(uint32_t saved) {
    const uint32_t now = mxcsrRead();
    const uint32_t restored = (now & ~mxcsrFlushModes) | saved;
    if (restored != now) mxcsrWrite(restored);
}
