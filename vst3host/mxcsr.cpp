/*
 * Reads, changes and restores the calling thread's floating-point control register through the
 * module's own access functions.
 */
#include "vst3host/mxcsr.h"

namespace host {

uint32_t mxcsrGet() {
    return ::mxcsrRead();
}

void mxcsrSet(uint32_t value) {
    ::mxcsrWrite(value);
}

uint32_t mxcsrWithFlushModes(uint32_t value, bool flushToZero, bool denormalsAreZero) {
    // Both mode bits are cleared first, so a false argument switches its mode off instead of
    // leaving it as it was.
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
