// The flush mode of the processor: the one file of the module that names its
// register. The Parts name the MXCSR of x86-64; on AArch64 its counterpart is
// the FPCR, and these functions keep their MXCSR names there.
//
// - x86-64: the SSE control and status register, MXCSR: flush-to-zero (FTZ,
//   bit 15) flushes subnormal results to zero, denormals-are-zero (DAZ,
//   bit 6) reads subnormal inputs as zero.
// - AArch64: the floating-point control register, FPCR: its one bit FZ
//   (bit 24) does both. With FZ set, every single- and double-precision
//   operation, scalar and NEON alike, reads subnormal inputs as zero and
//   flushes subnormal results to zero; there is no separate bit for inputs.
//   So one bit stands for FTZ and for DAZ: mxcsrFlushToZero and
//   mxcsrDenormalsAreZero both name FZ, and setting or restoring "both" sets
//   or restores that one bit. (The exception flags live apart, in the FPSR,
//   so nothing here reads or writes them.)
//
// Other processors have no such register here; the reads give 0 and the
// writes do nothing.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define PHASECURL_HAVE_MXCSR 1
constexpr uint32_t mxcsrFlushToZero = 0x8000;
constexpr uint32_t mxcsrDenormalsAreZero = 0x40;
#elif defined(__aarch64__)
#define PHASECURL_HAVE_MXCSR 1
#define PHASECURL_MXCSR_IS_FPCR 1
constexpr uint32_t mxcsrFlushToZero = 0x01000000;       // FPCR.FZ
constexpr uint32_t mxcsrDenormalsAreZero = 0x01000000;  // the same bit: FZ flushes inputs too
#else
constexpr uint32_t mxcsrFlushToZero = 0x8000;
constexpr uint32_t mxcsrDenormalsAreZero = 0x40;
#endif

inline uint32_t mxcsrRead() {
#if defined(PHASECURL_MXCSR_IS_FPCR)
    // The FPCR is 64 bits wide; its upper half is reserved (reads as zero).
    uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    return static_cast<uint32_t>(fpcr);
#elif defined(PHASECURL_HAVE_MXCSR)
    return _mm_getcsr();
#else
    return 0;
#endif
}

inline void mxcsrWrite(uint32_t value) {
#if defined(PHASECURL_MXCSR_IS_FPCR)
    const uint64_t fpcr = value;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#elif defined(PHASECURL_HAVE_MXCSR)
    _mm_setcsr(value);
#else
    (void)value;
#endif
}

constexpr uint32_t mxcsrFlushModes = mxcsrFlushToZero | mxcsrDenormalsAreZero;

// Sets FTZ and DAZ (on AArch64 FZ), leaving every other bit as it is; returns
// the flush bits as they were, for mxcsrRestore. Nothing runs between the read
// and the write, so one write of both bits gives the same register as setting
// them in turn. A register that has both already is not written, so hosts
// that run with them set pay only for the read.
inline uint32_t mxcsrEnterFlushToZero() {
    const uint32_t before = mxcsrRead();
    const uint32_t wanted = before | mxcsrFlushModes;
    if (wanted != before) mxcsrWrite(wanted);
    return before & mxcsrFlushModes;
}

// Puts back the remembered flush bits; every other bit (the exception flags
// raised meanwhile included) stays as it is now. The register is read afresh,
// since what ran in between may have changed it, and written only when that
// changes it.
inline void mxcsrRestore(uint32_t saved) {
    const uint32_t now = mxcsrRead();
    const uint32_t restored = (now & ~mxcsrFlushModes) | saved;
    if (restored != now) mxcsrWrite(restored);
}
